/*
 * Decides whether an instant lies in the daylight-saving period kept in the process-wide variables
 * below. getDST asks getStart and getEnd for the bounds; they return the fixed instants or, in
 * rule mode, let getDSTDate work out the parsed rule for the year of the given instant. One
 * ruleMode flag covers both bounds, so the setter called last decides how both are read, and start
 * and end should be set in the same form.
 */
#include "Time/DSTRule.h"

#include <cstdint>

#include "Exception/TimeException.h"

namespace Quelto {

namespace {

int dstOffset = DateTime::NoZone;
bool ruleMode = false;
DateTime fixedStart;
DateTime fixedEnd;
// Midnight on the last Sunday of January; it stands in for a bound whose rule has not been set
// when the other one selects rule mode.
DSTRuleT startRule = {0, 0, 1, 6, 5};
DSTRuleT endRule = {0, 0, 1, 6, 5};

const char* const kWeeks[] = {"first", "second", "third", "fourth", "last"};
const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

// Returns -1 for an unknown word. The comparison is exact, so "Mar" is not "mar".
int indexOf(const std::string& word, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (word == names[i]) return i;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void ruleError(const char* text, int line) {
    throw TimeException(TimeException::TM_INPUT, text, "Time/DateTime", line);
}

}  // namespace

void DSTRule::setDST(int offset) { dstOffset = offset; }

int DSTRule::getDSTOffset() { return dstOffset; }

void DSTRule::setDSTStart(const DateTime& start) {
    fixedStart = start;
    ruleMode = false;
}

void DSTRule::setDSTEnd(const DateTime& end) {
    fixedEnd = end;
    ruleMode = false;
}

void DSTRule::setDSTStart(const std::string& rule) {
    startRule = parseDSTRule(rule);
    ruleMode = true;
}

void DSTRule::setDSTEnd(const std::string& rule) {
    endRule = parseDSTRule(rule);
    ruleMode = true;
}

DateTime DSTRule::getStart(const DateTime& d) {
    return ruleMode ? getDSTDate(d, startRule) : fixedStart;
}

DateTime DSTRule::getEnd(const DateTime& d) { return ruleMode ? getDSTDate(d, endRule) : fixedEnd; }

int DSTRule::getDST(const DateTime& d) {
    if (dstOffset == DateTime::NoZone) {
        std::tm local{};
        const time_t tt = static_cast<time_t>(d.getInternalTime());
        if (localtime_r(&tt, &local) == nullptr) return 0;
        return local.tm_isdst > 0 ? 1 : 0;
    }
    const DateTime s = getStart(d), e = getEnd(d);
    // A start before the end means one stretch within the year. Otherwise the period runs across
    // the new year: from October to April, an instant in December is after the start and one in
    // February is before the end.
    const bool inside = s < e ? (s < d && d < e) : (d > s || d < e);
    return inside ? dstOffset : 0;
}

DateTime DSTRule::getDSTDate(const DateTime& d, const DSTRuleT& rule) {
    const int year = d.getDate().year;
    // Month and week are clamped to their ranges, while the weekday wraps, so -1 counts as 6.
    const int month = rule.month < 1 ? 1 : (rule.month > 12 ? 12 : rule.month);
    const int week = rule.week < 1 ? 1 : (rule.week > 5 ? 5 : rule.week);
    const int weekday = ((rule.weekday % 7) + 7) % 7;
    std::tm first{};
    first.tm_year = year - 1900;
    first.tm_mon = month - 1;
    first.tm_mday = 1;
    const long start = DateTime::toTime(first);
    // toTime gives -1 when the month's first day is out of range, for example March 2038, which
    // becomes Max.
    if (start < 0) return year < 1970 ? DateTime::Min : DateTime::Max;
    const int firstWeekday = static_cast<int>((start / 86400 + 3) % 7);  // 1970-01-01: Thursday
    int day;
    if (week < 5) {
        // For the first Monday of January 2004, which began on a Thursday (3): 1 + (0 - 3 + 7) % 7
        // = 5.
        day = 1 + (weekday - firstWeekday + 7) % 7 + 7 * (week - 1);
    } else {
        const int length = DateTime::getDays(month, year);
        const int lastWeekday = (firstWeekday + length - 1) % 7;
        // Counts back from the month's last day. March 2004 ended on a Wednesday (2), so the last
        // Sunday is 31 - (2 - 6 + 7) % 7 = 28.
        day = length - (lastWeekday - weekday + 7) % 7;
    }
    long long t = static_cast<long long>(start) + 86400LL * (day - 1) + 3600LL * rule.hour +
                  60LL * rule.minute;
    if (t < 0) t = 0;
    if (t > INT32_MAX) t = INT32_MAX;
    return DateTime(static_cast<long>(t));
}

DSTRuleT DSTRule::parseDSTRule(const std::string& text) {
    // Three words, then the rest of the text (trailing blanks cut) as the time of day.
    std::string words[4];
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && isBlank(text[p])) ++p;
    for (int w = 0; w < 3; ++w) {
        const size_t begin = p;
        while (p < n && !isBlank(text[p])) ++p;
        words[w] = text.substr(begin, p - begin);
        // The text ended with this word, so the time of day is missing.
        if (p == n) ruleError("Invalid rule", __LINE__);
        while (p < n && isBlank(text[p])) ++p;
    }
    size_t end = n;
    while (end > p && isBlank(text[end - 1])) --end;
    words[3] = text.substr(p, end - p);
    size_t others = 0;
    for (char c : text)
        if (!isBlank(c)) ++others;
    // "last sun mar 01:00" has 15 characters besides blanks and passes.
    if (words[3].empty() || others <= 14) ruleError("Invalid rule", __LINE__);

    DSTRuleT rule;
    // The checks run month, time, weekday, week word; with several mistakes in a rule this order
    // decides which message is thrown.
    const int month = indexOf(words[2], kMonths, 12);
    if (month < 0) ruleError("Illegal month in rule", __LINE__);
    rule.month = month + 1;
    try {
        // The suffix completes hh:mm to a full time in UTC, so no local offset shifts the hour.
        const TimeT t = DateTime::toTime(words[3] + ":00Z");
        rule.hour = t.hour;
        rule.minute = t.minute;
    } catch (const TimeException&) {
        ruleError("Illegal time of day in rule", __LINE__);
    }
    rule.weekday = indexOf(words[1], kDays, 7);
    if (rule.weekday < 0) ruleError("Illegal day of week in rule", __LINE__);
    const int week = indexOf(words[0], kWeeks, 5);
    if (week < 0) ruleError("Illegal week day of month in rule", __LINE__);
    rule.week = week + 1;
    return rule;
}

}  // namespace Quelto
