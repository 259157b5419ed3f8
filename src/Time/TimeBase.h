// Common base of DateTime and TimeSpan: one signed 32-bit count of seconds (the internal
// time). A new value holds 0 and destruction resets it to 0. setInternalTime accepts only
// counts from 0 to 2147483647 and throws TimeException TM_DATETIME otherwise, leaving the
// value unchanged.
#ifndef QUELTO_TIMEBASE_H
#define QUELTO_TIMEBASE_H

#include <cstdint>
#include <string>

namespace Quelto {

class TimeBase {
  public:
    constexpr TimeBase() : internalTime(0) {}
    TimeBase(const TimeBase&) = default;
    TimeBase& operator=(const TimeBase&) = default;
    virtual ~TimeBase();

    long getInternalTime() const { return internalTime; }
    void setInternalTime(long t);
    void setNull() { internalTime = 0; }
    bool isNull() const { return internalTime == 0; }

    // position >= 0: the character there is a digit (false past the end).
    // position < 0: every character of text is a digit (true for an empty text).
    static bool isNum(const std::string& text, int position);

  protected:
    constexpr explicit TimeBase(int32_t t) : internalTime(t) {}

    int32_t internalTime;
};

}  // namespace Quelto

#endif
