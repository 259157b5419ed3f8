/*
 * Splits a record into thirteen fields, checks them, and turns the successive states of a use key
 * into intervals for the listener. add() does this per line: keyOf() maps five of the fields to a
 * dense id, and that id indexes keys, states and hashes alike. An interval is reported when the
 * key's next later record arrives, or by finish() for states still open. Lines must therefore come
 * in time order, and finish() after the last of them.
 */
#include "Archive/UsageReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quelto {

namespace {

const int Fields = 13;

// Plain decimal with an optional '-' when `sign` is allowed; 32-bit range.
bool number(std::string_view s, bool sign, int64_t& out) {
    // At most ten digits are let through, so v stays below 10^10 and cannot overflow before the
    // range check. An empty text or a lone '-' fails, and `out` is written only on success.
    std::size_t i = 0;
    bool negative = false;
    if (sign && !s.empty() && s[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == s.size() || s.size() - i > 10) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    out = v;
    return true;
}

}  // namespace

namespace {

// A word at a time: the key fields are read for every record.
uint64_t mix(uint64_t h, std::string_view s) {
    const uint64_t m = 0x9e3779b97f4a7c15ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * m;
        h ^= h >> 29;
    }
    // The tail starts from the length, so strings that differ only in trailing zero bytes hash
    // differently. For "ab" it becomes 0x026162.
    uint64_t tail = s.size();
    for (; i < s.size(); ++i) tail = (tail << 8) | static_cast<unsigned char>(s[i]);
    h = (h ^ tail) * m;
    return h ^ (h >> 32);
}

}  // namespace

// Finds the id of the record's key or creates it. Ids are never reused or renumbered, since
// growing the table moves only slots. Fields 1 and 5 are not part of the key.
uint32_t UsageReader::keyOf(std::string_view* f) {
    uint64_t h = 0;
    for (int i : {2, 3, 4, 7, 8}) h = mix(h, f[i]);
    std::size_t mask = slots.size() - 1;
    std::size_t at = slots.empty() ? 0 : h & mask;
    if (!slots.empty())
        for (;; at = (at + 1) & mask) {
            // Probing ends at a free slot, which exists because at most half are taken; `at` then
            // marks the place for the new key.
            uint32_t id = slots[at];
            if (id == NoKey) break;
            const Key& k = keys[id];
            if (hashes[id] == h && k.user == f[7] && k.feature == f[4] && k.host == f[8] &&
                k.vendor == f[3] && k.product == f[2])
                return id;
        }
    uint32_t id = static_cast<uint32_t>(keys.size());
    keys.push_back(Key{std::string(f[2]), std::string(f[3]), std::string(f[4]),
                       std::string(f[7]), std::string(f[8])});
    states.emplace_back();
    hashes.push_back(h);
    // The first key creates 64 slots. The 33rd makes 66 > 64, and doubling up to at least 132
    // gives 256. The new key is already in `keys`, so the loop below places it too.
    if (2 * keys.size() > slots.size()) {
        // Grow to keep the table at most half full, and place every key again.
        std::size_t size = 64;
        while (size < 4 * keys.size()) size *= 2;
        slots.assign(size, NoKey);
        mask = slots.size() - 1;
        for (uint32_t k = 0; k < keys.size(); ++k) {
            std::size_t i = hashes[k] & mask;
            while (slots[i] != NoKey) i = (i + 1) & mask;
            slots[i] = k;
        }
    } else {
        slots[at] = id;
    }
    return id;
}

UsageReader::Outcome UsageReader::add(std::string_view line, std::string_view product) {
    std::string_view f[Fields];
    int n = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    const char* from = p;
    bool tooMany = false;
    auto cut = [&](const char* at) {
        // Thirteen fields have twelve separators; a thirteenth separator means a field too many.
        // The last slot of f is left for the text after the final separator.
        if (n == Fields - 1) {
            tooMany = true;
            return;
        }
        f[n++] = std::string_view(from, at - from);
        from = at + 1;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time: a mask of where the separators are.
    const __m128i semi = _mm_set1_epi8(';');
    for (; end - p >= 16 && !tooMany; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit k stands for byte k, and taking the lowest bit first keeps the fields in order. The
        // loop below handles the remaining bytes.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, semi)));
        for (; mask && !tooMany; mask &= mask - 1) cut(p + __builtin_ctz(mask));
    }
#endif
    for (; p != end && !tooMany; ++p)
        if (*p == ';') cut(p);
    if (tooMany) {
        ++counts[DAMAGED];
        return DAMAGED;
    }
    f[n++] = std::string_view(from, end - from);
    int64_t time, record, issued = -1, used, queued, zero, code;
    if (n != Fields || !number(f[0], true, time) || !number(f[1], false, record) ||
        (!f[6].empty() && !number(f[6], false, issued)) || !number(f[9], true, used) ||
        !number(f[10], true, queued) || !number(f[11], false, zero) ||
        !number(f[12], false, code) || f[2].empty()) {
        ++counts[DAMAGED];
        return DAMAGED;
    }
    if (!product.empty() && f[2] != product) {
        ++counts[FOREIGN];
        return FOREIGN;
    }
    Outcome outcome = NO_USE;
    if (code == 2 && f[7].empty()) {
        listener.onFeature(f[2], f[3], f[4], time, issued);
        outcome = FEATURE;
    } else if (code == 2) {
        uint32_t id = keyOf(f);
        // Taken after keyOf(), which may grow `states` and move its elements.
        State& s = states[id];
        if (s.known && time < s.time) {
            outcome = BACK_DATED;
        } else {
            if (s.known && time > s.time && (s.used != 0 || s.queued != 0))
                listener.onUse(id, s.time, time, s.used, s.queued);
            s.time = time;
            s.used = used;
            s.queued = queued;
            s.known = true;
            outcome = USE;
        }
    } else if (code == 9) {
        if (zero != 0) listener.onZeroUses(keyOf(f), time, zero);
        outcome = ZERO;
    }
    ++counts[outcome];
    return outcome;
}

void UsageReader::finish(int64_t end) {
    for (uint32_t id = 0; id < states.size(); ++id) {
        State& s = states[id];
        // The key stays registered with its id; only its state is forgotten, so a later record
        // starts afresh whatever its time.
        if (s.known && s.time < end && (s.used != 0 || s.queued != 0))
            listener.onUse(id, s.time, end, s.used, s.queued);
        s = State();
    }
}

}  // namespace Quelto
