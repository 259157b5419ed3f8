// An instant in whole seconds since 1970-01-01T00:00:00Z (a signed 32-bit count, valid from
// Min = 0 to Max = 2038-01-19T03:14:07Z) with an optional zone of its own: minutes east of
// UTC, or NoZone. Comparisons look at the seconds only.
//
// Broken-down fields are always UTC (local false) unless made by makeLocal. Setters clamp
// calendar fields into range instead of rejecting them; a count of seconds that still lies
// outside the range after the zone shift throws TimeException TM_DATETIME and leaves the
// value unchanged. The text parsers throw TM_INPUT for malformed text, and TM_DATETIME for
// well-formed fields that lie outside the range after the zone shift (fields past their
// calendar limits are clamped first, as by set).
//
// Process-wide state (single thread only): the current zone, the zone most recently given
// explicitly to any value; values without a zone of their own use it for local conversions.
// When no current zone is set, the host's zone rules (TZ, via localtime_r) apply.
//
// operator+= and the binary + and - with a TimeSpan are unchecked: the count wraps modulo
// 2^32 (no undefined behaviour). operator-= checks and throws TM_ANCIENT below 0.
#ifndef QUELTO_DATETIME_H
#define QUELTO_DATETIME_H

#include <ctime>
#include <string>

#include "Time/TimeBase.h"
#include "Time/TimeSpan.h"

namespace Quelto {

struct DateT {
    int year;     // full year, e.g. 2004
    int month;    // 1 to 12
    int day;      // 1 to 31
    int weekday;  // 0 Monday to 6 Sunday
};

struct TimeT {
    int hour;    // 0 to 23
    int minute;  // 0 to 59
    int second;  // 0 to 59
    bool local;  // false: the fields are UTC; true: local time
};

struct DateTimeT {
    DateT date;
    TimeT time;
};

enum ParseTypeT { PARSE_DATETIME = 0, PARSE_TIME = 1, PARSE_DATE = 2 };

class DateTime : public TimeBase {
  public:
    static constexpr int NoZone = 0x7FFFFFFF;
    static const DateTime Min;
    static const DateTime Max;
    static bool TZSet;

    DateTime();                 // now
    explicit DateTime(long t);  // taken unchanged (a long past 32 bits wraps modulo 2^32)
    explicit DateTime(const DateTimeT& fields);
    explicit DateTime(const DateT& date);
    explicit DateTime(const TimeT& time);
    // Empty text: 0; otherwise set(toDateTime(text)).
    explicit DateTime(const std::string& text);
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;

    // Fields are local time in `zone` (minutes east of UTC), or UTC when zone is NoZone.
    // An offset also becomes the current zone.
    void set(int year, int month, int day, int hour, int minute, int second, int zone);
    // utc false: the fields are local wall-clock time of the current zone or the host. A
    // wall-clock time that occurs twice (summer time ending) gives the earlier instant (the
    // larger offset); one that is skipped (summer time starting) is read with the larger
    // offset as well.
    void set(int year, int month, int day, int hour, int minute, int second, bool utc);
    void set(const DateTimeT& fields);
    void set(const DateT& date);
    void set(const TimeT& time);      // today's UTC date with that time of day
    void set(const DateTime& other);  // seconds and zone; an offset becomes the current zone
    void set(long t);
    void now();  // the platform clock, held within Min..Max

    std::tm getTM() const;
    DateT getDate() const;
    TimeT getTime() const;
    DateTimeT getDateTime() const;

    // The value's own zone; else (useCurrent) the current zone; else the default zone;
    // else the host's offset at this instant. Minutes east of UTC.
    int getTimeZone(bool useCurrent) const;
    int setTimeZone(int zone);
    int setTimeZone(const std::string& text);
    void resetTimeZone();
    // True when the value has a zone of its own; copies that zone (even NoZone) into the
    // current zone.
    bool hasTimeZone() const;

    DateTime& operator+=(const TimeSpan& span);
    DateTime& operator-=(const TimeSpan& span);
    // Calendar arithmetic on the UTC fields; a day past the month's end becomes its last
    // day; the result is clamped like set.
    void add(int years, int months, int days);
    // Round down to a multiple of the span (longer than 1 second), in UTC or in local time.
    // alignLocal gives the latest instant at or before the value whose local wall clock
    // reads the rounded time (on a day span: the local midnight, even across a summer-time
    // switch; the switch itself when midnight was skipped). A value with a zone of its own
    // rounds at that fixed offset. A result outside the range throws TM_DATETIME and leaves
    // the value unchanged.
    void align(const TimeSpan& span);
    void alignLocal(const TimeSpan& span);

    bool operator<(const DateTime& o) const { return internalTime < o.internalTime; }
    bool operator<=(const DateTime& o) const { return internalTime <= o.internalTime; }
    bool operator>(const DateTime& o) const { return internalTime > o.internalTime; }
    bool operator>=(const DateTime& o) const { return internalTime >= o.internalTime; }
    bool operator==(const DateTime& o) const { return internalTime == o.internalTime; }
    bool operator!=(const DateTime& o) const { return internalTime != o.internalTime; }

    // Days in the month (1-12; others count 31); February has 29 when year % 4 == 0.
    static int getDays(int month, int year);
    static int getDaysOfMonth(int month, int year);
    // ISO weekday, 1 Monday to 7 Sunday.
    static int getDayOfWeek(const DateTime& d);
    // UTC fields to seconds; -1 when the year is outside 1970-2038, the month outside 0-11,
    // or the count does not fit in 0..2147483647.
    static long toTime(const std::tm& fields);

    // UTC fields to local fields (local true) at the offset in force at that instant, or
    // at `zone`; results past Max give Max's fields, results before 1970 Min's.
    static DateTimeT makeLocal(const DateTimeT& fields);
    static DateTimeT makeLocal(const DateTimeT& fields, int zone);
    static DateTimeT makeZulu(const DateTimeT& fields);

    static DateTimeT parse(const std::string& text, ParseTypeT type);
    static DateTimeT toDateTime(const std::string& text);
    static DateT toDate(const std::string& text);
    static TimeT toTime(const std::string& text);
    static int parseTimeZone(const std::string& text);
    static int parseTimeZone(const std::string& text, unsigned int& position);

    static std::string toString(const DateT& date, bool basic);
    static std::string toString(const TimeT& time, bool basic, bool withZone);
    static std::string toString(const DateTimeT& fields, bool basic, bool withZone);
    std::string toString(bool utc, bool basic, bool withZone) const;

    // Busy-wait until the span has passed; a span of 0 or less returns at once.
    static void wait(const TimeSpan& span);
    static void wait(unsigned int seconds);

  private:
    struct Limit {};
    constexpr DateTime(Limit, int32_t t) : TimeBase(t), zone(NoZone) {}
    static void initZone();
    // Clamps and converts fields (local time in `zone`, UTC for NoZone) to seconds without
    // touching the value or the current zone; throws TM_DATETIME when out of range.
    static long fieldsToSeconds(int year, int month, int day, int hour, int minute, int second,
                                int zone);
    // The clamped fields read as UTC, unchecked (may exceed Max).
    static long long wallSeconds(int year, int month, int day, int hour, int minute, int second);
    // Local wall-clock fields (current zone or host) to seconds; throws TM_DATETIME.
    static long localToSeconds(int year, int month, int day, int hour, int minute, int second);
    static int hostOffset(long long instant);
    static int offsetAt(long long instant);
    static int wallOffsets(long long wall, int offsets[3]);

    int zone;
};

DateTime operator+(const DateTime& d, const TimeSpan& s);
DateTime operator+(const TimeSpan& s, const DateTime& d);
DateTime operator-(const DateTime& d, const TimeSpan& s);
TimeSpan operator-(const DateTime& a, const DateTime& b);

}  // namespace Quelto

#endif
