#include "Tools/Name.h"

#include <cstdint>
#include <cstring>
#include <deque>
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

// Texts up to this long are kept in the slots that point at their copies as well, so that
// finding a short text (most user, host and feature names are short) compares it without
// touching the copy, which lies elsewhere in memory.
constexpr std::size_t InlineText = 15;

// A slot of the table: a text's hash, its copy as a Name holds it (the address, tagged
// with whether the text holds ";"), and the text itself when it is short.
struct Slot {
    uint64_t hash = 0;
    std::uintptr_t bits = 0;  // 0: a free slot
    uint8_t size = 0;         // of the text when short, InlineText + 1 when not
    char text[InlineText] = {};

    Slot() = default;
    Slot(uint64_t h, std::uintptr_t b, const char* data, std::size_t n) : hash(h), bits(b) {
        if (n <= InlineText) {
            size = static_cast<uint8_t>(n);
            std::memcpy(text, data, n);
        } else {
            size = InlineText + 1;
        }
    }

    // copy: the text of a copy, from its address.
    template <class Copy>
    bool holds(uint64_t h, const char* data, std::size_t n, Copy copy) const {
        if (!bits || hash != h) return false;
        if (n <= InlineText) return size == n && std::memcmp(text, data, n) == 0;
        const std::string& stored = copy(bits);
        return stored.size() == n && std::memcmp(stored.data(), data, n) == 0;
    }
};

// The stored copies: open addressing with linear probing over slots, at most half of them
// used. The copies themselves sit side by side in blocks and never move.
template <class Stored>
class StoredTable {
  public:
    // The tagged address of text's copy, or 0.
    std::uintptr_t find(uint64_t hash, const char* data, std::size_t n) const {
        if (slots.empty()) return 0;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (!s.bits) return 0;
            if (s.holds(hash, data, n, textOf)) return s.bits;
        }
    }

    // Whether the slots are so many that they hardly stay in the processor's caches.
    bool large() const { return slots.size() * sizeof(Slot) > (256u << 10); }

    // Asks the processor to fetch the slot where a search for hash starts.
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots[hash & mask]); }

    // Adds a text that find() did not find; tag makes a Name's bits of a copy.
    template <class Tag>
    std::uintptr_t add(uint64_t hash, const char* data, std::size_t n, Tag tag) {
        if (2 * (count + 1) > slots.size()) grow();
        copies.emplace_back(std::string(data, n), std::memchr(data, ';', n) != nullptr);
        ++count;
        const std::uintptr_t bits = tag(&copies.back());
        place(Slot(hash, bits, data, n));
        return bits;
    }

    std::size_t size() const { return count; }

  private:
    static const std::string& textOf(std::uintptr_t bits) {
        return reinterpret_cast<const Stored*>(bits & ~static_cast<std::uintptr_t>(1))->first;
    }

    void place(const Slot& slot) {
        std::size_t i = slot.hash & mask;
        while (slots[i].bits) i = (i + 1) & mask;
        slots[i] = slot;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots);
        slots.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
        mask = slots.size() - 1;
        for (const Slot& s : old)
            if (s.bits) place(s);
    }

    std::vector<Slot> slots;
    std::deque<Stored> copies;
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

std::uintptr_t Name::intern(const std::string& s) {
    const std::size_t n = s.size();
    const uint64_t h = hashText(s.data(), n);
    StoredTable<Stored>& stored = table<Stored>();
    const std::uintptr_t found = stored.find(h, s.data(), n);
    return found ? found : stored.add(h, s.data(), n, tag);
}

void Name::prefetch(const char* data, std::size_t n) {
    // A small table stays in the caches: there, hashing twice would cost more than it saves.
    const StoredTable<Stored>& stored = table<Stored>();
    if (stored.large()) stored.prefetch(hashText(data, n));
}

std::size_t Name::storedCount() { return table<Stored>().size(); }

}  // namespace Quelto
