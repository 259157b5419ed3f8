/*
 * Does arithmetic on a signed 32-bit count of seconds and converts it to and from components and
 * text. Constructors and operators work in long long or double and pass the result through
 * saturate, so clamping to 32 bits comes last, after the wider calculation. SpanT is the halfway
 * form for text: getTime feeds toString, while toTimeSpan fills a SpanT that the SpanT constructor
 * sums up. Only set and toTimeSpan throw.
 */
#include "Time/TimeSpan.h"

#include <cmath>
#include <cstdint>

#include "Exception/TimeException.h"

namespace Quelto {

namespace {

int32_t saturate(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A whole-number double (already truncated) to 32 bits, by sign when out of range or NaN.
int32_t saturate(double v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it, so it
    // is caught first.
    if (std::isnan(v)) return std::signbit(v) ? INT32_MIN : INT32_MAX;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t divisionByZero(double dividend) {
    if (dividend > 0) return INT32_MAX;
    if (dividend < 0) return INT32_MIN;
    return 0;
}

long long addSat(long long a, long long b) {
    long long r;
    // A sum overflows only when both operands have the same sign, so the sign of b alone gives the
    // direction.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

long long subSat(long long a, long long b) {
    long long r;
    // A difference overflows only when the operands lie on opposite sides of zero, so a negative b
    // means the true result was too large: 0 - INT64_MIN gives INT64_MAX.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}

TimeSpan make(long long seconds) { return TimeSpan(static_cast<long>(saturate(seconds))); }

// The long long parameters widen int components before multiplying; INT_MAX days is only about
// 1.9e14 seconds, far below the 64-bit limit.
long long sum(long long d, long long h, long long m, long long s) {
    return d * 86400 + h * 3600 + m * 60 + s;
}

// atoi of a run of digits, saturating at INT_MAX instead of overflowing.
int digitsToInt(const std::string& digits) {
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v below about 2.2e10, so the multiplication cannot
        // overflow however long the run is.
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int>(v);
}

}  // namespace

TimeSpan::TimeSpan() {}

TimeSpan::TimeSpan(long seconds) { internalTime = saturate(static_cast<long long>(seconds)); }

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds) {
    internalTime = saturate(sum(days, hours, minutes, seconds));
}

TimeSpan::TimeSpan(const SpanT& span) {
    const long long s = sum(span.days, span.hours, span.minutes, span.seconds);
    // Negating in 64 bits before clamping lets 24855 days 3:14:08, which is 2147483648 seconds,
    // become exactly -2147483648.
    internalTime = saturate(span.negative ? -s : s);
}

// Only days may be negative, and the other parts still count upwards from there: set(-1, 1, 0, 0)
// gives -86400 + 3600 = -82800.
void TimeSpan::set(int days, int hours, int minutes, int seconds) {
    if (days < -24855 || days > 24855)
        throw TimeException(TimeException::TM_DAYS, "", "Time/TimeSpan", __LINE__);
    if (hours < 0 || hours > 23)
        throw TimeException(TimeException::TM_HOURS, "", "Time/TimeSpan", __LINE__);
    if (minutes < 0 || minutes > 59)
        throw TimeException(TimeException::TM_MINUTES, "", "Time/TimeSpan", __LINE__);
    if (seconds < 0 || seconds > 59)
        throw TimeException(TimeException::TM_SECONDS, "", "Time/TimeSpan", __LINE__);
    // 24855 days and 23:59:59 still exceed 2^31 - 1 by a little: saturate that corner.
    internalTime = saturate(sum(days, hours, minutes, seconds));
}

TimeSpan& TimeSpan::operator+=(const TimeSpan& other) {
    internalTime = saturate(static_cast<long long>(internalTime) + other.internalTime);
    return *this;
}

TimeSpan& TimeSpan::operator-=(const TimeSpan& other) {
    internalTime = saturate(static_cast<long long>(internalTime) - other.internalTime);
    return *this;
}

SpanT TimeSpan::getTime() const {
    // Widened first because -2147483648 has no positive counterpart in 32 bits.
    const long long a = std::llabs(static_cast<long long>(internalTime));
    SpanT s;
    s.days = static_cast<int>(a / 86400);
    // Total hours modulo 24 leave the hour of the last day: 90061 / 3600 is 25, which gives 1.
    s.hours = static_cast<int>((a / 3600) % 24);
    s.minutes = static_cast<int>((a / 60) % 60);
    s.seconds = static_cast<int>(a % 60);
    s.negative = internalTime < 0;
    return s;
}

std::string TimeSpan::toString() const { return toString(getTime()); }

std::string TimeSpan::toString(const SpanT& span) {
    std::string out = "P";
    if (span.negative) out += "-";
    // Length of the prefix with or without the sign; if nothing is added to it, the zero form is
    // due. Fields that are zero or negative add nothing.
    const size_t bare = out.size();
    if (span.days > 0) out += std::to_string(span.days) + "D";
    if (span.hours > 0) out += std::to_string(span.hours) + "H";
    if (span.minutes > 0) out += std::to_string(span.minutes) + "M";
    if (span.seconds > 0) out += std::to_string(span.seconds) + "S";
    if (out.size() == bare) out += "0";
    return out;
}

SpanT TimeSpan::toTimeSpan(const std::string& text) {
    SpanT span = {0, 0, 0, 0, false};
    if (text.empty()) return span;
    if (text[0] != 'P')
        throw TimeException(TimeException::TM_INPUT, "Expected 'P' in beginning of time span.",
                            "Time/TimeSpan", __LINE__);
    if (text.size() > 1 && text[1] == '-') span.negative = true;
    const char letters[4] = {'D', 'H', 'M', 'S'};
    int* fields[4] = {&span.days, &span.hours, &span.minutes, &span.seconds};
    for (int i = 0; i < 4; ++i) {
        // Each letter is searched for from the start of the text, so the order of the parts is
        // free, other characters are ignored and only the first of a repeated letter counts:
        // "P1M2M" is one minute.
        const size_t at = text.find(letters[i]);
        if (at == std::string::npos) continue;
        const unsigned int pos = static_cast<unsigned int>(at);
        // With no digit before the letter, first equals pos and the empty run reads as 0, as in
        // "PD".
        const unsigned int first = getFirstNum(text, pos);
        *fields[i] = digitsToInt(text.substr(first, pos - first));
    }
    return span;
}

unsigned int TimeSpan::getFirstNum(const std::string& text, unsigned int position) {
    if (position > text.size()) position = static_cast<unsigned int>(text.size());
    unsigned int i = position;
    while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
    return i;
}

TimeSpan operator+(const TimeSpan& a, const TimeSpan& b) {
    return make(static_cast<long long>(a.getSeconds()) + b.getSeconds());
}
// A long may already be near the 64-bit limit, so this sum needs addSat; two spans added in long
// long cannot overflow.
TimeSpan operator+(const TimeSpan& a, long b) { return make(addSat(a.getSeconds(), b)); }
TimeSpan operator+(long a, const TimeSpan& b) { return make(addSat(a, b.getSeconds())); }
TimeSpan operator-(const TimeSpan& a, const TimeSpan& b) {
    return make(static_cast<long long>(a.getSeconds()) - b.getSeconds());
}
TimeSpan operator-(const TimeSpan& a, long b) { return make(subSat(a.getSeconds(), b)); }
TimeSpan operator-(long a, const TimeSpan& b) { return make(subSat(a, b.getSeconds())); }

TimeSpan operator*(const TimeSpan& a, const TimeSpan& b) {
    return make(static_cast<long long>(a.getSeconds()) * b.getSeconds());
}

TimeSpan operator*(const TimeSpan& a, double factor) {
    return TimeSpan(static_cast<long>(saturate(std::trunc(a.getSeconds() * factor))));
}

TimeSpan operator*(double factor, const TimeSpan& a) {
    // Both operands are whole numbers below 2^53 in magnitude when the product fits in
    // 32 bits, so the double product is exact wherever it matters.
    return TimeSpan(static_cast<long>(saturate(std::trunc(factor) * a.getSeconds())));
}

TimeSpan operator/(const TimeSpan& a, const TimeSpan& b) {
    if (b.getSeconds() == 0) return TimeSpan(static_cast<long>(divisionByZero(a.getSeconds())));
    // Dividing in 64 bits matters for -2147483648 / -1: the quotient 2147483648 is clamped, where
    // a 32-bit division would overflow.
    return make(static_cast<long long>(a.getSeconds()) / b.getSeconds());
}

TimeSpan operator/(const TimeSpan& a, double divisor) {
    // Negative zero compares equal to 0.0 as well, so the dividend alone decides the sign of the
    // result.
    if (divisor == 0.0) return TimeSpan(static_cast<long>(divisionByZero(a.getSeconds())));
    return TimeSpan(static_cast<long>(saturate(std::trunc(a.getSeconds() / divisor))));
}

TimeSpan operator/(double dividend, const TimeSpan& b) {
    const double whole = std::trunc(dividend);
    // Must precede the zero test: divisionByZero would return 0 for NaN, since neither of its
    // comparisons holds.
    if (std::isnan(whole)) return TimeSpan(static_cast<long>(saturate(whole)));
    if (b.getSeconds() == 0) return TimeSpan(static_cast<long>(divisionByZero(whole)));
    // Below this bound the cast to long long is defined. From it upwards, even the largest divisor
    // magnitude, 2147483648, leaves a quotient above 4e9, so the double path always ends in
    // clamping and its rounding does not matter.
    if (std::fabs(whole) < 9.0e18)
        return make(static_cast<long long>(whole) / static_cast<long long>(b.getSeconds()));
    return TimeSpan(static_cast<long>(saturate(std::trunc(whole / b.getSeconds()))));
}

}  // namespace Quelto
