/*
 * Reads decimal text into 32-bit numbers without signed overflow. Each public function ends in one
 * parser that works on a 64-bit value, and the result is then cut to its low 32 bits. Text after
 * the digits is ignored, and nothing reports bad input.
 */
#include "Utilities/Morvanteer3/Numbers.h"

namespace Quelto {

namespace {

// strtol-like reading of [p, end) with saturation at the 64-bit range, so nothing overflows.
long long parseLeadingNumber(const char* p, const char* end) {
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const unsigned long long limit = 9223372036854775807ULL;  // LLONG_MAX
    unsigned long long value = 0;
    bool saturated = false;
    // Eighteen digits never pass the limit: they are taken without the check.
    for (int digits = 0; digits < 18 && p != end && *p >= '0' && *p <= '9'; ++digits, ++p)
        value = value * 10 + static_cast<unsigned long long>(*p - '0');
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        if (saturated) continue;
        unsigned long long digit = static_cast<unsigned long long>(*p - '0');
        // Tests before multiplying, so value never passes the limit. With value
        // 922337203685477580, a next digit 7 still fits, but 8 makes the right side
        // 922337203685477579 and saturates.
        if (value > (limit - digit) / 10) {
            saturated = true;
            value = negative ? limit + 1 : limit;
            continue;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        // limit + 1 has no positive long long, so the minimum is written out instead of negated.
        return value > limit ? static_cast<long long>(-9223372036854775807LL - 1)
                             : -static_cast<long long>(value);
    }
    return static_cast<long long>(value);
}

}  // namespace

int32_t toInt32(const char* begin, const char* end) {
    return static_cast<int32_t>(static_cast<uint32_t>(parseLeadingNumber(begin, end)));
}

uint32_t toUInt32(const char* begin, const char* end) {
    return static_cast<uint32_t>(parseLeadingNumber(begin, end));
}

int32_t toInt32(const std::string& text) { return toInt32(text.data(), text.data() + text.size()); }

uint32_t toUInt32(const std::string& text) {
    return toUInt32(text.data(), text.data() + text.size());
}

}  // namespace Quelto
