// UsageReader: turns event archive records into use, the one reading of the archive that
// every tool shares. Records are fed as lines, files in the order of the day in their
// names and each file from top to bottom. A record with type code 2 and a user is the
// state of its use key (product, vendor, feature, user, host) from its time until the key's
// next record: the reader hands each state that ends to the listener as an interval
// [start, end) with the licences held and waited for. A record earlier than the key's
// latest one is a back-dated midnight block and is skipped; a later record in the same
// second replaces the latest one, so a zero-second use gives no interval. finish(end) ends
// the states still open at `end`.
//
// Feature records (code 2 without a user) and zero-second counts (code 9) are passed on as
// they are; end-of-log markers (code 8) and unknown codes carry no use. A line that is not
// thirteen well-formed fields is damaged and changes nothing.
//
// Invariants: intervals of one key never overlap and come in time order; an interval is
// reported only when it is not empty and holds or waits for licences.
#ifndef QUELTO_USAGEREADER_H
#define QUELTO_USAGEREADER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quelto {

class UsageReader {
  public:
    struct Key {
        std::string product, vendor, feature, user, host;
    };

    class Listener {
      public:
        virtual ~Listener() = default;
        // Key `key` held `used` licences and waited for `queued` over [start, end).
        virtual void onUse(uint32_t key, int64_t start, int64_t end, int64_t used,
                           int64_t queued) = 0;
        // Feature record: `issued` licences from `time` on (-1 when not known).
        virtual void onFeature(std::string_view product, std::string_view vendor,
                               std::string_view feature, int64_t time, int64_t issued) {
            (void)product, (void)vendor, (void)feature, (void)time, (void)issued;
        }
        // `count` uses of no measurable length at `time`.
        virtual void onZeroUses(uint32_t key, int64_t time, int64_t count) {
            (void)key, (void)time, (void)count;
        }
    };

    enum Outcome { USE, BACK_DATED, FEATURE, ZERO, NO_USE, DAMAGED, FOREIGN };

    explicit UsageReader(Listener& listener) : listener(listener) {}

    // With `product` not empty, a well-formed record of another product is FOREIGN and
    // changes nothing (a file holds the records of the product in its name).
    Outcome add(std::string_view line, std::string_view product = {});
    // Ends every open state at `end` (states from `end` on give nothing) and forgets them.
    void finish(int64_t end);

    const Key& key(uint32_t id) const { return keys[id]; }
    std::size_t keyCount() const { return keys.size(); }
    // Lines seen per outcome.
    unsigned long long count(Outcome o) const { return counts[o]; }

  private:
    struct State {
        int64_t time = 0;
        int64_t used = 0;
        int64_t queued = 0;
        bool known = false;
    };

    uint32_t keyOf(std::string_view* f);

    Listener& listener;
    std::vector<Key> keys;
    std::vector<State> states;
    static constexpr uint32_t NoKey = 0xffffffffu;
    // Open addressing over the hashes of the keys' fields: a power of two of slots, at most
    // half of them taken, each NoKey or a key.
    std::vector<uint32_t> slots;
    std::vector<uint64_t> hashes;  // per key
    unsigned long long counts[FOREIGN + 1] = {};
};

}  // namespace Quelto

#endif
