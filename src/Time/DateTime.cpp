/*
 * Keeps an instant as 32-bit seconds since 1970 in UTC, with an optional zone offset in minutes,
 * and converts it to and from calendar fields and text. Field and text input passes through
 * wallSeconds, which clamps the fields, and then through fieldsToSeconds or localToSeconds, which
 * remove the offset and check the range. Output runs through utcFields, with makeLocal adding the
 * offset for local text. A value without its own zone uses currentZone, shared by the whole
 * process and changed whenever a value is given a zone, or else the host's rules.
 */
#include "Time/DateTime.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Exception/TimeException.h"

namespace Quelto {

const DateTime DateTime::Min(DateTime::Limit(), 0);
const DateTime DateTime::Max(DateTime::Limit(), INT32_MAX);
bool DateTime::TZSet = false;

namespace {

const char* const kWhere = "Time/DateTime";
const int kDefaultZone = DateTime::NoZone;
int currentZone = DateTime::NoZone;

#define TIME_FAIL(code, text) throw TimeException(TimeException::code, text, kWhere, __LINE__)

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Enough for the supported years 1970 to 2038, because 2000 was a leap year.
bool isLeap(long long year) { return year % 4 == 0; }

int monthLength(long long month, long long year) {
    if (month == 2) return isLeap(year) ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

// Calendar fields (UTC) to seconds in 64 bits; hour, minute and second may lie outside
// their usual ranges and are absorbed linearly. -1 outside the years 1970-2038 or
// months 1-12.
long long secondsOf(long long year, long long month, long long day, long long hour,
                    long long minute, long long second) {
    if (year < 1970 || year > 2038 || month < 1 || month > 12) return -1;
    // (y + 2) / 4 counts the leap years up to and including this one, and the correction takes
    // this year's own leap day out again, since monthLength adds it. For 1972 that gives 730 + 1 -
    // 1 = 730 days, for 1973 it gives 1095 + 1 = 1096.
    const long long y = year - 1970;
    long long days = 365 * y + (y + 2) / 4 - ((y + 2) % 4 == 0 ? 1 : 0);
    for (long long m = 1; m < month; ++m) days += monthLength(m, year);
    days += day - 1;
    return 86400 * days + 3600 * hour + 60 * minute + second;
}

bool inRange(long long t) { return t >= 0 && t <= INT32_MAX; }

// Days from 1970-01-01 to January 1st of year y (proleptic Gregorian; any sign), counted
// like the breakdown below in years that begin in March (January is then month 10 of y - 1).
long long daysToYear(long long y) {
    // For 1970 this leaves 1969, so era is 4 and yoe 369: 584388 + 134685 + 92 - 3 + 306 - 719468
    // = 0. The y - 399 below makes the division round down for negative years too.
    y -= 1;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + 306 - 719468;
}

std::tm utcFields(long long t) {
    std::tm out{};
    // Beyond some thousand years the C library's breakdown decides what a time means.
    if (t < -(1LL << 40) || t > (1LL << 40)) {
        const time_t tt = static_cast<time_t>(t);
        gmtime_r(&tt, &out);
        return out;
    }
    // The civil date of a day number, by arithmetic alone: the C library's gmtime_r takes a
    // lock and looks at the zone on every call, and times are broken down per event.
    long long days = t / 86400;
    long long secs = t % 86400;
    // Division rounds towards zero, so a time before 1970 needs a borrow: -1 becomes second 86399
    // of day -1.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const long long z = days + 719468;  // days from 0000-03-01
    // An era is 400 years or 146097 days. With years that begin in March the leap day comes last,
    // so one formula fits all month lengths. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and
    // mp 10, hence 1 January; January and February belong to the next calendar year, so the year
    // is 369 + 1600 + 1 = 1970.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long mday = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.tm_sec = static_cast<int>(secs % 60);
    out.tm_min = static_cast<int>(secs / 60 % 60);
    out.tm_hour = static_cast<int>(secs / 3600);
    out.tm_mday = static_cast<int>(mday);
    out.tm_mon = static_cast<int>(month - 1);
    out.tm_year = static_cast<int>(year - 1900);
    // The second modulo keeps days before 1970 from giving a negative weekday.
    out.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    out.tm_yday = static_cast<int>(days - daysToYear(year));
    out.tm_isdst = 0;
    out.tm_gmtoff = 0;
    // A literal, so the pointer stays valid after the structure has been returned.
    out.tm_zone = "GMT";
    return out;
}

// Keeps the low 32 bits: one second past INT32_MAX becomes the most negative value instead of an
// error.
int32_t wrap(long long t) { return static_cast<int32_t>(static_cast<uint32_t>(t)); }

// parse passes the matching field of the current time as fallback, so digits that isNum rejects
// take that value instead of throwing.
int toNumber(const std::string& digits, int fallback) {
    return TimeBase::isNum(digits, -1) ? std::atoi(digits.c_str()) : fallback;
}

// Only 0 to 9 get a leading zero; a negative number is left as it is.
std::string twoDigits(long long v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// ---- construction and setting --------------------------------------------------------

void DateTime::initZone() {
    // The zone is read once per process, so whoever changes TZ later has to call tzset.
    if (!TZSet) {
        tzset();
        TZSet = true;
    }
}

DateTime::DateTime() : zone(kDefaultZone) {
    initZone();
    now();
}

DateTime::DateTime(long t) : zone(kDefaultZone) {
    initZone();
    internalTime = wrap(t);
}

DateTime::DateTime(const DateTimeT& fields) : zone(kDefaultZone) {
    initZone();
    set(fields);
}

DateTime::DateTime(const DateT& date) : zone(kDefaultZone) {
    initZone();
    set(date);
}

DateTime::DateTime(const TimeT& time) : zone(kDefaultZone) {
    initZone();
    set(time);
}

DateTime::DateTime(const std::string& text) : zone(kDefaultZone) {
    initZone();
    if (!text.empty()) set(toDateTime(text));
}

// Clamps each field to its range; nothing carries over, so hour 24 becomes 23. A year past the
// last one turns capping on, which lasts as long as each field exceeds the one in Max: 2040-05-25
// 10:20:30 becomes 2038-01-19 03:14:07. The first field that does not exceed it ends capping, and
// the rest stay. The year 2038 itself is not capped here, so the result can exceed Max and the
// callers must check the range.
long long DateTime::wallSeconds(int year, int month, int day, int hour, int minute, int second) {
    static const std::tm mx = utcFields(INT32_MAX);
    const int maxYear = mx.tm_year + 1900, maxMonth = mx.tm_mon + 1;
    bool capping = false;
    if (year < 1970) year = 1970;
    if (year > maxYear) {
        year = maxYear;
        capping = true;
    }
    month = std::min(std::max(month, 1), 12);
    if (capping) {
        if (month > maxMonth)
            month = maxMonth;
        else
            capping = false;
    }
    // Year and month have to be settled first, as they give the month's length: 31 February 2004
    // becomes the 29th.
    day = std::min(std::max(day, 1), monthLength(month, year));
    if (capping) {
        if (day > mx.tm_mday)
            day = mx.tm_mday;
        else
            capping = false;
    }
    hour = std::min(std::max(hour, 0), 23);
    if (capping) {
        if (hour > mx.tm_hour)
            hour = mx.tm_hour;
        else
            capping = false;
    }
    minute = std::min(std::max(minute, 0), 59);
    if (capping) {
        if (minute > mx.tm_min)
            minute = mx.tm_min;
        else
            capping = false;
    }
    second = std::min(std::max(second, 0), 59);
    if (capping && second > mx.tm_sec) second = mx.tm_sec;
    return secondsOf(year, month, day, hour, minute, second);
}

long DateTime::fieldsToSeconds(int year, int month, int day, int hour, int minute, int second,
                               int zone) {
    long long t = wallSeconds(year, month, day, hour, minute, second);
    // Offsets count east of UTC, so 12:00 at +60 is 11:00 UTC. The range is checked only after the
    // shift: 00:30 on 1970-01-01 at +60 is -1800 and throws.
    if (zone != NoZone) t -= 60LL * zone;
    if (!inRange(t)) TIME_FAIL(TM_DATETIME, "");
    return static_cast<long>(t);
}

// The zone offset (minutes east) in force at instant x for a value without a zone of its own.
int DateTime::offsetAt(long long x) { return currentZone != NoZone ? currentZone : hostOffset(x); }

// The default zone, or else the host's offset at instant x.
int DateTime::hostOffset(long long x) {
    // kDefaultZone is NoZone here, so the host's rules decide. The offset depends on the instant
    // because of summer time, and 0 is used when the C library cannot break the instant down.
    if (kDefaultZone != NoZone) return kDefaultZone;
    std::tm local{};
    const time_t tt = static_cast<time_t>(x);
    if (localtime_r(&tt, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

// Offsets in force around wall-clock seconds `wall`: zones lie within -12 and +14 hours
// of UTC, so the instant meant lies within 14 hours either side of `wall` read as UTC.
int DateTime::wallOffsets(long long wall, int offsets[3]) {
    // Collects each offset once, so there are one to three of them. The first probe always adds
    // one, which lets the callers read offsets[0] unchecked.
    int n = 0;
    for (long long probe : {wall - 50400, wall, wall + 50400}) {
        const int o = offsetAt(probe);
        if (std::find(offsets, offsets + n, o) == offsets + n) offsets[n++] = o;
    }
    return n;
}

long DateTime::localToSeconds(int year, int month, int day, int hour, int minute, int second) {
    // The wall clock read as UTC may lie past Max (east of UTC) while the instant does not.
    const long long wall = wallSeconds(year, month, day, hour, minute, second);
    int offsets[3];
    const int n = wallOffsets(wall, offsets);
    // A wall-clock time that occurs twice (summer time ending) takes the larger offset, the
    // earlier instant; one that does not occur (summer time starting) takes the larger
    // offset as well.
    bool found = false;
    int best = 0, largest = offsets[0];
    // An offset fits only if it is in force at the instant it leads to. In Oslo, 02:30 on
    // 2004-10-31 fits both 60 and 120, and 120 gives 00:30 UTC. On 2004-03-28 02:30 fits neither,
    // so largest, again 120, gives 00:30 UTC.
    for (int i = 0; i < n; ++i) {
        largest = std::max(largest, offsets[i]);
        if (offsetAt(wall - 60LL * offsets[i]) != offsets[i]) continue;
        if (!found || offsets[i] > best) best = offsets[i];
        found = true;
    }
    const long long t = wall - 60LL * (found ? best : largest);
    if (!inRange(t)) TIME_FAIL(TM_DATETIME, "");
    return static_cast<long>(t);
}

// The last argument's type selects the overload: an int is an offset, so 0 means UTC as the
// value's zone, while false in the bool overload means local time. Here the seconds are computed
// first, so a range error leaves value and zone as they were.
void DateTime::set(int year, int month, int day, int hour, int minute, int second, int z) {
    internalTime = static_cast<int32_t>(fieldsToSeconds(year, month, day, hour, minute, second, z));
    setTimeZone(z);
}

void DateTime::set(int year, int month, int day, int hour, int minute, int second, bool utc) {
    if (utc) {
        set(year, month, day, hour, minute, second, NoZone);
        return;
    }
    // The fields are resolved with the offset in force at that wall-clock time, after which the
    // value keeps no zone of its own.
    internalTime = static_cast<int32_t>(localToSeconds(year, month, day, hour, minute, second));
    setTimeZone(NoZone);
}

void DateTime::set(const DateTimeT& f) {
    set(f.date.year, f.date.month, f.date.day, f.time.hour, f.time.minute, f.time.second,
        !f.time.local);
}

// NoZone means that no offset is subtracted, so this is midnight UTC and not local midnight.
void DateTime::set(const DateT& d) { set(d.year, d.month, d.day, 0, 0, 0, NoZone); }

void DateTime::set(const TimeT& t) {
    DateTimeT f;
    // A time alone is placed on today's UTC date.
    f.date = DateTime().getDate();
    f.time = t;
    set(f);
}

void DateTime::set(const DateTime& other) {
    internalTime = other.internalTime;
    zone = other.zone;
    // Taking over a zoned value also makes its zone the process-wide one; a value without a zone
    // leaves that setting alone.
    if (zone != NoZone) currentZone = zone;
}

void DateTime::set(long t) { internalTime = wrap(t); }

void DateTime::now() {
    const long long t = static_cast<long long>(time(nullptr));
    // A clock outside the range stops at the nearest limit, whereas the constructor from seconds
    // wraps.
    internalTime = static_cast<int32_t>(std::min<long long>(std::max<long long>(t, 0), INT32_MAX));
}

// ---- broken-down fields -------------------------------------------------------------

std::tm DateTime::getTM() const { return utcFields(internalTime); }

DateT DateTime::getDate() const {
    const std::tm t = getTM();
    // Turns the C library's Sunday = 0 into Monday = 0: Sunday gives (0 + 6) % 7 = 6.
    return DateT{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, (t.tm_wday + 6) % 7};
}

TimeT DateTime::getTime() const {
    const std::tm t = getTM();
    return TimeT{t.tm_hour, t.tm_min, t.tm_sec, false};
}

DateTimeT DateTime::getDateTime() const { return DateTimeT{getDate(), getTime()}; }

// ---- zones --------------------------------------------------------------------------

int DateTime::getTimeZone(bool useCurrent) const {
    // The value's own zone wins, then the process-wide one if the caller allows it, then the
    // host's offset at this very instant, which may differ between summer and winter.
    if (zone != NoZone) return zone;
    if (useCurrent && currentZone != NoZone) return currentZone;
    return hostOffset(internalTime);
}

// NoZone removes only this value's zone. A real offset also becomes the default for all values
// without one.
int DateTime::setTimeZone(int z) {
    zone = z;
    if (z != NoZone) currentZone = z;
    return z;
}

int DateTime::setTimeZone(const std::string& text) { return setTimeZone(parseTimeZone(text)); }

void DateTime::resetTimeZone() {
    zone = kDefaultZone;
    // Reaches beyond this value: other values without a zone go back to the host's rules too.
    currentZone = zone;
}

bool DateTime::hasTimeZone() const {
    currentZone = zone;
    return zone != NoZone;
}

// ---- arithmetic ---------------------------------------------------------------------

DateTime& DateTime::operator+=(const TimeSpan& span) {
    // Adding past the largest instant wraps silently, while the subtraction below throws.
    internalTime = wrap(static_cast<long long>(internalTime) + span.getSeconds());
    return *this;
}

DateTime& DateTime::operator-=(const TimeSpan& span) {
    // Computed in 64 bits and checked before it is stored, so a failed subtraction leaves the
    // value unchanged. A negative span can exceed the upper limit, hence the second check.
    const long long t = static_cast<long long>(internalTime) - span.getSeconds();
    if (t < 0) TIME_FAIL(TM_ANCIENT, "");
    if (t > INT32_MAX) TIME_FAIL(TM_DATETIME, "");
    internalTime = static_cast<int32_t>(t);
    return *this;
}

// Applies days first, then months, then years, and fits the day to the final month last. The order
// shows in the result: 31 January 2004 plus one month and one day goes over 1 February to 1 March.
// Plus one month alone it gives 29 February, as the day is cut to the month's length.
void DateTime::add(int years, int months, int days) {
    const DateT d = getDate();
    const TimeT t = getTime();
    long long year = d.year, month = d.month, day = d.day;
    // The calendar repeats every 1461 days (four years, no century rule), so whole cycles
    // move the year only; the walk below then takes at most a few dozen steps.
    const long long cycles = static_cast<long long>(days) / 1461;
    // 1500 days are one cycle and 39 days. Division rounds towards zero, so -1500 gives -1 and
    // -39, and the rest keeps the sign of days.
    year += 4 * cycles;
    day += static_cast<long long>(days) - 1461 * cycles;
    // Steps back a month before adding its length, so day 0 of March becomes the last day of
    // February.
    while (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += monthLength(month, year);
    }
    while (day > monthLength(month, year)) {
        day -= monthLength(month, year);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    month += months;
    // Divides rounding down, so that months before January land in the year before: January minus
    // one gives month 0, shift -1 and thus month 12 of the previous year.
    long long shift = (month - 1) / 12;
    if ((month - 1) % 12 < 0) --shift;
    year += shift;
    month -= 12 * shift;
    year += years;
    if (day > monthLength(month, year)) day = monthLength(month, year);
    // Any year outside the range is clamped to its limit by set, so 1969 and 2039 stand
    // for all years beyond.
    year = std::min<long long>(std::max<long long>(year, 1969), 2039);
    set(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), t.hour, t.minute,
        t.second, NoZone);
}

void DateTime::align(const TimeSpan& span) {
    const long s = span.getSeconds();
    // Boundaries count from 1970-01-01 00:00 UTC: 3725 aligned to an hour becomes 3600, and a span
    // of a day aligns to midnight UTC. Spans of one second or less change nothing, which also
    // keeps zero out of the modulo.
    if (s > 1) internalTime -= static_cast<int32_t>(internalTime % s);
}

void DateTime::alignLocal(const TimeSpan& span) {
    const long long s = span.getSeconds();
    if (s <= 1) return;
    const long long value = internalTime;
    // The rounding is done on the local wall clock and then undone. With zone +60 and a span of
    // one day, 23:30 UTC reads 00:30 on the next day, is cut to 00:00 and becomes 23:00 UTC.
    long long wall = value + 60LL * getTimeZone(true);
    wall -= wall % s;
    long long t;
    if (zone != NoZone) {
        t = wall - 60LL * zone;
    } else {
        // The offset at the boundary may differ from the one at the value (a summer-time
        // switch in between): take the latest instant at or before the value whose wall
        // clock reads `wall`; when that wall-clock time was skipped, the switch itself.
        int offsets[3];
        const int n = wallOffsets(wall, offsets);
        bool found = false;
        int smallest = offsets[0];
        t = 0;
        for (int i = 0; i < n; ++i) {
            smallest = std::min(smallest, offsets[i]);
            const long long x = wall - 60LL * offsets[i];
            // Passes over a boundary later than the value, and an offset that is not in force at
            // the instant it gives.
            if (x > value || offsetAt(x) != offsets[i]) continue;
            if (!found || x > t) t = x;
            found = true;
        }
        // When the clock jumps over `wall`, the smaller offset is the one from before the jump and
        // leads to the switch itself; the minimum keeps the result from passing the value.
        if (!found) t = std::min(wall - 60LL * smallest, value);
    }
    // Near the start of 1970 the local boundary can precede the range: instant 0 in zone +60,
    // aligned to a day, gives -3600 and throws.
    if (!inRange(t)) TIME_FAIL(TM_DATETIME, "");
    internalTime = static_cast<int32_t>(t);
}

DateTime operator+(const DateTime& d, const TimeSpan& s) {
    DateTime r(d);
    r += s;
    return r;
}

DateTime operator+(const TimeSpan& s, const DateTime& d) { return d + s; }

DateTime operator-(const DateTime& d, const TimeSpan& s) {
    DateTime r(d);
    // Wraps outside the range, unlike operator-=, which throws. The copy keeps the zone of d,
    // because set(long) changes the seconds only.
    r.set(static_cast<long>(wrap(static_cast<long long>(d.getInternalTime()) - s.getSeconds())));
    return r;
}

TimeSpan operator-(const DateTime& a, const DateTime& b) {
    return TimeSpan(static_cast<long>(a.getInternalTime() - b.getInternalTime()));
}

// ---- class operations ---------------------------------------------------------------

int DateTime::getDays(int month, int year) { return monthLength(month, year); }

int DateTime::getDaysOfMonth(int month, int year) { return monthLength(month, year); }

int DateTime::getDayOfWeek(const DateTime& d) {
    const long days = d.getInternalTime() / 86400;
    // Counts from 1 for Monday to 7 for Sunday, whereas getDate counts from 0. Day 0 gives 3 + 1 =
    // 4, a Thursday.
    return static_cast<int>(((days % 7) + 3) % 7 + 1);
}

// Reads the fields as UTC and returns -1 instead of throwing when the result is out of range. Day,
// hour, minute and second are not clamped but carry over, so hour 25 means 01:00 on the next day.
long DateTime::toTime(const std::tm& f) {
    const long long t =
        secondsOf(static_cast<long long>(f.tm_year) + 1900, static_cast<long long>(f.tm_mon) + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return inRange(t) ? static_cast<long>(t) : -1;
}

DateTimeT DateTime::makeLocal(const DateTimeT& fields) {
    if (fields.time.local) return fields;
    DateTime tmp(fields);
    // tmp comes from UTC fields and has no zone of its own, so this yields the process-wide zone
    // or the host's offset at that instant.
    return makeLocal(fields, tmp.getTimeZone(true));
}

DateTimeT DateTime::makeLocal(const DateTimeT& fields, int z) {
    if (fields.time.local) return fields;
    DateTime tmp(fields);
    long long t = static_cast<long long>(tmp.internalTime) + 60LL * z;
    // Past Max the value stays at Max; before 1970 it stays at Min.
    t = std::min<long long>(std::max<long long>(t, 0), INT32_MAX);
    // The shifted seconds are broken down as if they were UTC, which gives the local wall clock;
    // the flag then marks the fields, so that another call does not shift them again.
    DateTimeT out = DateTime(static_cast<long>(t)).getDateTime();
    out.time.local = true;
    return out;
}

DateTimeT DateTime::makeZulu(const DateTimeT& fields) {
    if (!fields.time.local) return fields;
    // The constructor reads local fields with the zone in force, and getDateTime returns UTC
    // fields.
    return DateTime(fields).getDateTime();
}

// ---- text ---------------------------------------------------------------------------

DateTimeT DateTime::parse(const std::string& text, ParseTypeT type) {
    // Supplies the half that the text does not hold, such as today's date for PARSE_TIME, and the
    // fallback for fields that are not numbers.
    const DateTimeT cur = DateTime().getDateTime();
    std::string datePart, timePart;
    if (type == PARSE_DATETIME) {
        const size_t t = text.find('T');
        if (t == std::string::npos)
            TIME_FAIL(TM_INPUT, "Date and time must be separated by a 'T'.");
        datePart = text.substr(0, t);
        timePart = text.substr(t + 1);
    } else if (type == PARSE_DATE) {
        datePart = text;
    } else {
        timePart = text;
    }

    DateT date = cur.date;
    TimeT time = cur.time;
    bool utc = false;
    int z = NoZone;

    if (type != PARSE_TIME) {
        const std::string& s = datePart;
        const size_t n = s.size();
        // Parts left out take these values, so "2004" means 2004-01-01.
        std::string ys = "1970", ms = "01", ds = "01";
        if (n < 4) TIME_FAIL(TM_INPUT, "Minimum input: \"yyyy\".");
        ys = s.substr(0, 4);
        size_t p = 4;
        if (p < n) {
            // The separator is optional at each place: "2004-03-07" and "20040307" both pass. p
            // cannot exceed n here, so the unsigned n - p below does not wrap.
            if (!isDigit(s[p])) {
                if (s[p] != '-') TIME_FAIL(TM_INPUT, "Expected '-' after yyyy (year).");
                ++p;
            }
            if (n - p < 2) TIME_FAIL(TM_INPUT, "Illegal input format. Month must have 2 digits.");
            ms = s.substr(p, 2);
            p += 2;
            if (p < n) {
                if (!isDigit(s[p])) {
                    if (s[p] != '-') TIME_FAIL(TM_INPUT, "Expected '-' after mm (month).");
                    ++p;
                }
                if (n - p < 2) TIME_FAIL(TM_INPUT, "Illegal input format. Day must have 2 digits.");
                ds = s.substr(p, 2);
                p += 2;
                if (n - p >= 2) TIME_FAIL(TM_INPUT, "Input too long.");
            }
        }
        date.year = toNumber(ys, cur.date.year);
        date.month = toNumber(ms, cur.date.month);
        date.day = toNumber(ds, cur.date.day);
    }

    if (type == PARSE_DATE) {
        // The date is paired with the current UTC time of day; treating both as UTC returns the
        // date unshifted.
        utc = true;
    } else {
        const std::string& s = timePart;
        const size_t n = s.size();
        std::string hs = "00", ms = "00", ss = "00";
        if (n < 2) TIME_FAIL(TM_INPUT, "Minimum input: \"hh\".");
        if (!isDigit(s[0]) || !isDigit(s[1])) TIME_FAIL(TM_INPUT, "Minimum input format: \"hh\".");
        hs = s.substr(0, 2);
        size_t p = 2;
        if (p < n) {
            if (!isDigit(s[p])) {
                if (s[p] != ':') TIME_FAIL(TM_INPUT, "Expected ':' after hh (hours).");
                ++p;
            }
            if (n - p < 2) TIME_FAIL(TM_INPUT, "Illegal input format. Minutes must have 2 digits.");
            ms = s.substr(p, 2);
            p += 2;
            // "Z" or an offset is looked for only after the seconds, so a zone cannot directly
            // follow hh:mm.
            if (p < n) {
                if (!isDigit(s[p])) {
                    if (s[p] != ':') TIME_FAIL(TM_INPUT, "Expected ':' after mm (minutes).");
                    ++p;
                }
                if (n - p < 2)
                    TIME_FAIL(TM_INPUT, "Illegal input format. Seconds must have 2 digits.");
                ss = s.substr(p, 2);
                p += 2;
                if (p < n) {
                    if (s[p] == 'Z') {
                        if (p + 1 < n) TIME_FAIL(TM_INPUT, "Input too long.");
                        utc = true;
                    } else {
                        unsigned int position = static_cast<unsigned int>(p);
                        // Anything but "Z" after the seconds has to be an offset; parseTimeZone
                        // throws unless it starts with a sign.
                        z = parseTimeZone(s, position);
                    }
                }
            }
        }
        time.hour = toNumber(hs, cur.time.hour);
        time.minute = toNumber(ms, cur.time.minute);
        time.second = toNumber(ss, cur.time.second);
    }

    // Well-formed fields that leave the range after the zone shift throw TM_DATETIME.
    long t;
    if (utc) {
        t = fieldsToSeconds(date.year, date.month, date.day, time.hour, time.minute, time.second,
                            NoZone);
    } else if (z != NoZone) {
        DateTime v(0L);
        // Going through set does more than fieldsToSeconds would: it also makes z the process-wide
        // zone, so a parsed "+01:00" affects how later values are shown locally.
        v.set(date.year, date.month, date.day, time.hour, time.minute, time.second, z);
        t = v.getInternalTime();
    } else {
        t = localToSeconds(date.year, date.month, date.day, time.hour, time.minute, time.second);
    }
    // Whatever zone the text used, the result holds UTC fields: 12:00:00+01:00 comes back as
    // 11:00:00.
    return DateTime(t).getDateTime();
}

DateTimeT DateTime::toDateTime(const std::string& text) { return parse(text, PARSE_DATETIME); }

DateT DateTime::toDate(const std::string& text) { return parse(text, PARSE_DATE).date; }

TimeT DateTime::toTime(const std::string& text) { return parse(text, PARSE_TIME).time; }

int DateTime::parseTimeZone(const std::string& text) {
    unsigned int position = 0;
    return parseTimeZone(text, position);
}

// position enters as the index of the sign and leaves behind the last character used; it stays
// unchanged when the text is refused. "+0130" and "+01:30" both give 90, and "-03" gives -180.
int DateTime::parseTimeZone(const std::string& s, unsigned int& position) {
    const size_t n = s.size();
    size_t p = position;
    if (p >= n || (s[p] != '+' && s[p] != '-'))
        TIME_FAIL(TM_INPUT, "Expected '+' or '-' before timezone.");
    const bool negative = s[p] == '-';
    ++p;
    if (n - p < 2 || !isDigit(s[p]) || !isDigit(s[p + 1]))
        TIME_FAIL(TM_INPUT, "Illegal input format. Hours in timezone must have 2 digits.");
    int offset = 60 * ((s[p] - '0') * 10 + (s[p + 1] - '0'));
    p += 2;
    if (p < n) {
        if (!isDigit(s[p])) {
            if (s[p] != ':') TIME_FAIL(TM_INPUT, "Expected ':' after hh (hours) in timezone.");
            ++p;
        }
        if (n - p < 2 || !isDigit(s[p]) || !isDigit(s[p + 1]))
            TIME_FAIL(TM_INPUT, "Illegal input format. Minutes in timezone must have 2 digits.");
        offset += (s[p] - '0') * 10 + (s[p + 1] - '0');
        p += 2;
        if (n - p >= 2) TIME_FAIL(TM_INPUT, "Input too long.");
    }
    position = static_cast<unsigned int>(p);
    // The sign covers hours and minutes together: -03:30 is -210.
    return negative ? -offset : offset;
}

std::string DateTime::toString(const DateT& d, bool basic) {
    const char* sep = basic ? "" : "-";
    return std::to_string(d.year) + sep + twoDigits(d.month) + sep + twoDigits(d.day);
}

std::string DateTime::toString(const TimeT& t, bool basic, bool withZone) {
    const char* sep = basic ? "" : ":";
    std::string out = twoDigits(t.hour) + sep + twoDigits(t.minute) + sep + twoDigits(t.second);
    if (!t.local) {
        out += "Z";
    } else if (withZone) {
        const long long z = DateTime().getTimeZone(true);
        // Split from the absolute value, so the sign appears once: -210 prints as -03:30.
        const long long a = z < 0 ? -z : z;
        out += (z < 0 ? "-" : "+") + twoDigits(a / 60) + ":" + twoDigits(a % 60);
    }
    return out;
}

std::string DateTime::toString(const DateTimeT& f, bool basic, bool withZone) {
    return toString(f.date, basic) + "T" + toString(f.time, basic, withZone);
}

std::string DateTime::toString(bool utc, bool basic, bool withZone) const {
    if (utc) return toString(getDateTime(), basic, false);
    // The fields carry no zone, so the offset used is the process-wide one or else the host's at
    // that instant.
    return toString(makeLocal(getDateTime()), basic, withZone);
}

void DateTime::wait(const TimeSpan& span) {
    // The clock is read in whole seconds and the loop keeps the thread busy until the end is
    // reached. A zero or negative span returns at once.
    const long long end = static_cast<long long>(time(nullptr)) + span.getSeconds();
    while (static_cast<long long>(time(nullptr)) < end) {
    }
}

void DateTime::wait(unsigned int seconds) { wait(TimeSpan(static_cast<long>(seconds))); }

#undef TIME_FAIL

}  // namespace Quelto
