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

// Appends value in decimal, as std::to_string writes it.
template <typename Number>
std::string& appendNumber(std::string& out, Number value) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    return out.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

}  // namespace Quelto

#endif
