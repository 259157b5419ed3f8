// KeyTable: a map from usage ids to small values (positions in a stream, pointers to
// events), for the walks that look up one usage key per event of a product-day.
//
// Open addressing with linear probing in one array of slots, so a look-up touches one
// place in memory instead of a bucket and a chain of nodes. clear() takes constant time
// (each slot carries the number of the filling it belongs to), so one table serves many
// short walks. Erasing shifts the following slots back, so no search ever crosses a hole.
//
// Invariants: a slot is live exactly when its stamp equals the table's; a live key sits in
// its home slot or after it with no free slot between; at most half the slots are live.
// References returned by find() and operator[] stay valid until the next insertion, erasure
// or clear().
#ifndef QUELTO_KEYTABLE_H
#define QUELTO_KEYTABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

template <class Value>
class KeyTable {
  public:
    // The value of key, or null.
    Value* find(const UsageId& key) {
        if (count == 0) return nullptr;
        for (std::size_t i = home(key);; i = next(i)) {
            Slot& s = slots[i];
            if (s.stamp != stamp) return nullptr;
            if (s.key == key) return &s.value;
        }
    }

    // The value of key, made (value-initialised) when missing.
    Value& operator[](const UsageId& key) {
        if (2 * (count + 1) > slots.size()) grow(slots.empty() ? 16 : 2 * slots.size());
        std::size_t i = home(key);
        for (; slots[i].stamp == stamp; i = next(i))
            if (slots[i].key == key) return slots[i].value;
        Slot& s = slots[i];
        s.key = key;
        s.value = Value();
        s.stamp = stamp;
        ++count;
        return s.value;
    }

    void erase(const UsageId& key) {
        if (count == 0) return;
        std::size_t hole = home(key);
        for (;; hole = next(hole)) {
            if (slots[hole].stamp != stamp) return;
            if (slots[hole].key == key) break;
        }
        // Move back each following key whose home does not lie after the hole.
        for (std::size_t j = next(hole); slots[j].stamp == stamp; j = next(j)) {
            const std::size_t h = home(slots[j].key);
            const bool between = hole < j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (between) continue;
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole].stamp = 0;
        --count;
    }

    void clear() {
        if (count == 0) return;
        count = 0;
        if (++stamp == 0) {
            for (Slot& s : slots) s.stamp = 0;
            stamp = 1;
        }
    }

    // Asks the processor to fetch the slot where a search for key starts, for a walk that
    // knows which keys it will look up next. Changes nothing. Always inlined: to the
    // compiler a prefetch is no effect, and it drops a call to a function holding nothing
    // else.
    __attribute__((always_inline)) void prefetch(const UsageId& key) const {
        if (!slots.empty()) __builtin_prefetch(&slots[home(key)]);
    }

    // Makes room for n keys in all, so that filling the table up to them moves no slot.
    void reserve(std::size_t n) {
        std::size_t size = slots.empty() ? 16 : slots.size();
        while (size < 2 * n) size *= 2;
        if (size > slots.size()) grow(size);
    }

    // Empties the table and gives its slots back (clear() keeps them for the next filling).
    void release() {
        std::vector<Slot>().swap(slots);
        stamp = 1;
        shift = 64;
        count = 0;
    }

    std::size_t size() const { return count; }

  private:
    struct Slot {
        UsageId key;
        Value value;
        uint32_t stamp = 0;
    };

    std::size_t home(const UsageId& key) const {
        return static_cast<std::size_t>((UsageId::Hash()(key) * 0x9E3779B97F4A7C15ULL) >> shift);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots.size() - 1); }

    // size: a power of two larger than the slots there are.
    void grow(std::size_t size) {
        std::vector<Slot> old;
        old.swap(slots);
        const uint32_t oldStamp = stamp;
        slots.assign(size, Slot());
        shift = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift;
        stamp = 1;
        for (Slot& s : old) {
            if (s.stamp != oldStamp) continue;
            std::size_t i = home(s.key);
            while (slots[i].stamp == stamp) i = next(i);
            slots[i] = s;
            slots[i].stamp = stamp;
        }
    }

    std::vector<Slot> slots;
    uint32_t stamp = 1;
    unsigned shift = 64;
    std::size_t count = 0;
};

}  // namespace Quelto

#endif
