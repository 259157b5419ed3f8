// The arithmetic every stage of the builder shares: the length of a GMT day, 32-bit counts
// that wrap modulo 2^32 like the fields that hold them (never a signed overflow), and
// numbers read from text the way the C library's atoi reads them, without its undefined
// behaviour.
#ifndef QUELTO_NUMBERS_H
#define QUELTO_NUMBERS_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quelto {

const long DaySeconds = 86400;

// The GMT midnight at or before t (towards zero for times before 1970, as the signed
// remainder gives it).
inline long gmtDay(long t) { return t - t % DaySeconds; }

inline int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
inline int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t neg32(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Leading blanks, optional sign, leading digits (no digits gives 0); the value is taken
// modulo 2^32 like the C library does, from a reading that saturates at the 64-bit range.
int32_t toInt32(const char* begin, const char* end);
uint32_t toUInt32(const char* begin, const char* end);
int32_t toInt32(const std::string& text);
uint32_t toUInt32(const std::string& text);

// Room a 64-bit number takes in decimal, sign included.
const std::size_t NumberRoom = 20;

// Writes value in decimal at out, as std::to_string writes it, and returns the end; out has
// room for NumberRoom characters. Lines of many numbers are written through one cursor
// into room made once, instead of appending number by number.
template <typename Number>
char* writeNumber(char* out, Number value) {
    static_assert(sizeof(Number) <= 8, "a number of at most 64 bits");
    return std::to_chars(out, out + NumberRoom, value).ptr;
}

// Writes text at out and returns the end.
inline char* writeText(char* out, std::string_view text) {
    std::char_traits<char>::copy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace Quelto

#endif
