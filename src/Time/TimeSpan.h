// A signed duration in whole seconds, held as a signed 32-bit count. Its text form is
// "P", an optional "-", then days, hours, minutes and seconds each followed by its letter
// ("D", "H", "M", "S"), zero components left out, "P0" for no time at all.
//
// Saturation: every result that does not fit in 32 bits (construction from a long or from
// components, +, -, *, /) becomes 2147483647 or -2147483648 by its sign; a double result
// that is not a number goes by its sign bit. Division by zero (a zero span or a zero double
// divisor) gives 2147483647 for a positive dividend, -2147483648 for a negative one and 0
// for a zero one. Nothing here wraps or has undefined behaviour.
#ifndef QUELTO_TIMESPAN_H
#define QUELTO_TIMESPAN_H

#include <string>

#include "Time/TimeBase.h"

namespace Quelto {

// A broken-down span. getTime produces hours 0-23, minutes and seconds 0-59, the sign in
// `negative`; spans parsed from text are neither checked nor normalised.
struct SpanT {
    int days;
    int hours;
    int minutes;
    int seconds;
    bool negative;
};

class TimeSpan : public TimeBase {
  public:
    TimeSpan();
    explicit TimeSpan(long seconds);
    // 86400*days + 3600*hours + 60*minutes + seconds, unchecked (saturated).
    TimeSpan(int days, int hours, int minutes, int seconds);
    // The same sum of the record's fields, negated when `negative` is set.
    explicit TimeSpan(const SpanT& span);

    // Checked: days -24855..24855 (TM_DAYS), hours 0..23 (TM_HOURS), minutes 0..59
    // (TM_MINUTES), seconds 0..59 (TM_SECONDS), in that order; a failure leaves the span.
    void set(int days, int hours, int minutes, int seconds);

    TimeSpan& operator+=(const TimeSpan& other);
    TimeSpan& operator-=(const TimeSpan& other);

    bool operator<(const TimeSpan& o) const { return internalTime < o.internalTime; }
    bool operator<=(const TimeSpan& o) const { return internalTime <= o.internalTime; }
    bool operator>(const TimeSpan& o) const { return internalTime > o.internalTime; }
    bool operator>=(const TimeSpan& o) const { return internalTime >= o.internalTime; }
    bool operator==(const TimeSpan& o) const { return internalTime == o.internalTime; }
    bool operator!=(const TimeSpan& o) const { return internalTime != o.internalTime; }

    // The whole span in that unit, truncated towards zero.
    long getDays() const { return internalTime / 86400; }
    long getHours() const { return internalTime / 3600; }
    long getMinutes() const { return internalTime / 60; }
    long getSeconds() const { return internalTime; }

    SpanT getTime() const;
    std::string toString() const;
    static std::string toString(const SpanT& span);
    // Text form to fields; a text not starting with "P" throws TimeException TM_INPUT.
    // An empty text gives the zero span. Digit runs too long for an int saturate.
    static SpanT toTimeSpan(const std::string& text);
    // Start of the run of digits that ends just before `position` (position itself when
    // no digit precedes it; positions past the end count as the end).
    static unsigned int getFirstNum(const std::string& text, unsigned int position);
};

TimeSpan operator+(const TimeSpan& a, const TimeSpan& b);
TimeSpan operator+(const TimeSpan& a, long b);
TimeSpan operator+(long a, const TimeSpan& b);
TimeSpan operator-(const TimeSpan& a, const TimeSpan& b);
TimeSpan operator-(const TimeSpan& a, long b);
TimeSpan operator-(long a, const TimeSpan& b);
TimeSpan operator*(const TimeSpan& a, const TimeSpan& b);
// Seconds times the factor, truncated towards zero.
TimeSpan operator*(const TimeSpan& a, double factor);
// The factor is truncated to a whole number first: 1.5 * TimeSpan(10) is 10 seconds.
TimeSpan operator*(double factor, const TimeSpan& a);
TimeSpan operator/(const TimeSpan& a, const TimeSpan& b);
TimeSpan operator/(const TimeSpan& a, double divisor);
// The dividend is truncated to a whole number first, then divided as integers.
TimeSpan operator/(double dividend, const TimeSpan& b);

}  // namespace Quelto

#endif
