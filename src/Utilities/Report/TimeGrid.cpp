/*
 * Cuts the days of a report into counted segments and assigns each to a period. The builders walk
 * the days by number, turn local or GMT clock times into instants, and collect raw segments. Each
 * ends with finish(), which sorts and trims them and sums the counted seconds; the lookups rely on
 * that order.
 */
#include "Utilities/Report/TimeGrid.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace Quelto {

namespace {

const int64_t Day = 86400;

// Numbers the days from 1970-01-01 as 0. It works in GMT, where a day is 86400 seconds, so the
// division is exact: 2003-01-06 is 1041811200 / 86400 = 12058.
int64_t civilNumber(const CivilDate& d) {
    struct tm t = {};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    return static_cast<int64_t>(timegm(&t)) / Day;
}

// The reverse of civilNumber. Stepping the number by one carries over month and year ends; the
// weekday has Sunday as 0.
CivilDate civilOf(int64_t number, int* weekday = nullptr) {
    time_t tt = static_cast<time_t>(number * Day);
    struct tm t;
    gmtime_r(&tt, &t);
    if (weekday) *weekday = t.tm_wday;
    return CivilDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

std::string label(const CivilDate& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// The instant of `minutes` after the start of day `d` (local or GMT).
int64_t at(const CivilDate& d, int minutes, bool utc) {
    struct tm t = {};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = minutes / 60;
    t.tm_min = minutes % 60;
    // Lets mktime find out whether summer time applies on that day; a fixed 0 or 1 could shift the
    // result by an hour.
    t.tm_isdst = -1;
    return utc ? static_cast<int64_t>(timegm(&t)) : static_cast<int64_t>(mktime(&t));
}

}  // namespace

int64_t TimeGrid::dayStart(const CivilDate& d, bool utc) { return at(d, 0, utc); }

std::string TimeGrid::isoTime(int64_t t, bool utc) {
    time_t tt = static_cast<time_t>(t);
    struct tm p;
    if (utc)
        gmtime_r(&tt, &p);
    else
        localtime_r(&tt, &p);
    char buf[40];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &p);
    std::string out = buf;
    long off = utc ? 0 : p.tm_gmtoff;
    if (utc) return out + "Z";
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+',
                  (off < 0 ? -off : off) / 3600, (off < 0 ? -off : off) / 60 % 60);
    return out + zone;
}

TimeGrid TimeGrid::calendar(const ReportOptions& o, ReportOptions::By by, int64_t limit) {
    TimeGrid g;
    std::map<int64_t, uint32_t> index;  // first day of a period -> period
    int64_t first = civilNumber(o.from), last = civilNumber(o.to);
    for (int64_t n = first; n <= last; ++n) {
        int wday;
        CivilDate d = civilOf(n, &wday);
        int64_t head = n;
        // Steps back to Monday: Sunday (0) becomes 6 and Monday (1) becomes 0, so Sunday 30 March
        // 2003 belongs to the week of 24 March.
        if (by == ReportOptions::WEEK) head = n - (wday + 6) % 7;
        if (by == ReportOptions::MONTH) head = n - (d.day - 1);
        if (by == ReportOptions::TOTAL) head = first;
        auto found = index.find(head);
        if (found == index.end()) {
            found = index.emplace(head, static_cast<uint32_t>(g.periods.size())).first;
            Period p;
            p.label = label(civilOf(head));
            // Starts at the first day within the report, while the label above names the period's
            // own first day, which may be earlier.
            p.start = dayStart(d, o.utc);
            g.periods.push_back(p);
        }
        int64_t dayEnd = dayStart(civilOf(n + 1), o.utc);
        // Set before the weekday test, so a period also spans its uncounted days, and exists even
        // when none of its days count.
        g.periods[found->second].end = dayEnd;
        if (!(o.weekdays & (1u << wday))) continue;
        // An end at 24:00 is taken from the next day's midnight, which stays right when a clock
        // change makes the day 23 or 25 hours long.
        int64_t a = at(d, o.hourFrom, o.utc), b = o.hourTo == 24 * 60 ? dayEnd : at(d, o.hourTo, o.utc);
        g.segments.push_back(Segment{a, b, found->second});
    }
    g.finish(limit);
    return g;
}

TimeGrid TimeGrid::hoursOfWeek(const ReportOptions& o, int64_t limit) {
    TimeGrid g;
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 168; ++i) {
        Period p;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s %02d", names[i / 24], i % 24);
        p.label = buf;
        g.periods.push_back(p);
    }
    int64_t first = civilNumber(o.from), last = civilNumber(o.to);
    for (int64_t n = first; n <= last; ++n) {
        int wday;
        CivilDate d = civilOf(n, &wday);
        if (!(o.weekdays & (1u << wday))) continue;
        for (int h = 0; h < 24; ++h) {
            // Cuts the clock hour to the counted hours: counting from 08:30, hour 8 gives minutes
            // 510 to 540 and hour 7 nothing.
            int a = std::max(h * 60, o.hourFrom), b = std::min(h * 60 + 60, o.hourTo);
            if (a >= b) continue;
            int64_t end = b == 24 * 60 ? dayStart(civilOf(n + 1), o.utc) : at(d, b, o.utc);
            g.segments.push_back(
                Segment{at(d, a, o.utc), end, static_cast<uint32_t>((wday + 6) % 7 * 24 + h)});
        }
    }
    g.finish(limit);
    return g;
}

TimeGrid TimeGrid::buckets(int64_t start, int64_t end, int64_t width) {
    TimeGrid g;
    // The width must be above 0 or the loop would not advance. The last bucket is cut at end: 100
    // to 1000 by 400 ends with 900 to 1000.
    for (int64_t a = start; a < end; a += width) {
        Period p;
        p.start = a;
        p.end = std::min(end, a + width);
        g.segments.push_back(Segment{p.start, p.end, static_cast<uint32_t>(g.periods.size())});
        g.periods.push_back(p);
    }
    g.finish(end);
    return g;
}

void TimeGrid::finish(int64_t limit) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::vector<Segment> kept;
    // The end of the last segment kept. A later one that starts before it loses the overlap, so no
    // second is counted twice.
    int64_t reached = INT64_MIN;
    for (Segment s : segments) {
        s.start = std::max(s.start, reached);
        s.end = std::min(s.end, limit);
        if (s.start >= s.end) continue;
        reached = s.end;
        kept.push_back(s);
        periods[s.period].counted += s.end - s.start;
    }
    segments.swap(kept);
}

std::size_t TimeGrid::firstSegmentAfter(int64_t t, std::size_t from) const {
    // Tries four segments before searching. If all four end by t, they exist, so from + 4 is a
    // valid start for the search; sorted segments without overlap have rising ends too, as
    // partition_point needs.
    for (std::size_t i = from; i < from + 4; ++i)
        if (i >= segments.size() || segments[i].end > t) return std::min(i, segments.size());
    return std::partition_point(segments.begin() + from + 4, segments.end(),
                                [t](const Segment& s) { return s.end <= t; }) -
           segments.begin();
}

int TimeGrid::periodAt(int64_t t) const {
    std::size_t i = firstSegmentAfter(t);
    // The segment found ends after t but may also start after it; then t lies in uncounted time.
    if (i == segments.size() || segments[i].start > t) return -1;
    return static_cast<int>(segments[i].period);
}

}  // namespace Quelto
