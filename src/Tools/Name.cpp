#include "Tools/Name.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Quelto {

namespace {

// A hash of the whole text, eight bytes at a time.
uint64_t hashText(const char* data, std::size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, data, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
        data += 8;
        n -= 8;
    }
    uint64_t w = 0;
    std::memcpy(&w, data, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

// The stored copies: open addressing with linear probing over (hash, copy) slots, at most
// half of them used. The copies themselves are allocated one by one and never move.
template <class Stored>
class StoredTable {
  public:
    const Stored* find(uint64_t hash, const char* data, std::size_t n) const {
        if (slots.empty()) return nullptr;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (!s.stored) return nullptr;
            if (s.hash == hash && s.stored->first.size() == n &&
                std::memcmp(s.stored->first.data(), data, n) == 0)
                return s.stored;
        }
    }

    // Adds a text that find() did not find.
    const Stored* add(uint64_t hash, const char* data, std::size_t n) {
        if (2 * (count + 1) > slots.size()) grow();
        const Stored* stored =
            new Stored(std::string(data, n), std::memchr(data, ';', n) != nullptr);
        place(Slot{hash, stored});
        ++count;
        return stored;
    }

    std::size_t size() const { return count; }

  private:
    struct Slot {
        uint64_t hash;
        const Stored* stored;
    };

    void place(const Slot& slot) {
        std::size_t i = slot.hash & mask;
        while (slots[i].stored) i = (i + 1) & mask;
        slots[i] = slot;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots);
        slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot{0, nullptr});
        mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.stored) place(s);
    }

    std::vector<Slot> slots;
    std::size_t mask = 0;
    std::size_t count = 0;
};

// The one table of the process (a template only so that it can name Name's stored type).
template <class Stored>
StoredTable<Stored>& table() {
    static StoredTable<Stored>* stored = new StoredTable<Stored>();
    return *stored;
}

}  // namespace

const Name::Stored& Name::emptyStored() {
    static const Stored* empty = new Stored(std::string(), false);
    return *empty;
}

const Name::Stored* Name::intern(const std::string& s) {
    // Most names repeat from one event to the next: a small cache of recent ones, checked
    // by comparing the text, saves searching the table for them.
    static const Stored* recent[16384] = {};
    const std::size_t n = s.size();
    const uint64_t h = hashText(s.data(), n);
    const Stored*& slot = recent[(h >> 40) & 16383];
    if (slot && slot->first.size() == n && std::memcmp(slot->first.data(), s.data(), n) == 0)
        return slot;
    const Stored* stored = table<Stored>().find(h, s.data(), n);
    if (!stored) stored = table<Stored>().add(h, s.data(), n);
    slot = stored;
    return stored;
}

std::size_t Name::storedCount() { return table<Stored>().size(); }

}  // namespace Quelto
