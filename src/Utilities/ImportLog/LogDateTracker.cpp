/*
 * Turns wall-clock times into UTC instants by carrying a small state from one line to the next.
 * date reads the time of day, asks statedDate for a date in the line, reckons the local day from
 * the previous line, and then takes the zone's offset for that moment. Lines must be given in log
 * order, since each result depends on the state the last dated line left.
 */
#include "Utilities/ImportLog/LogDateTracker.h"

#include <date/date.h>

#include <cstdio>

#include "Import/LogLineTime.h"

namespace Quelto {

namespace {

const int64_t MaxInstant = 2147483647LL;

// Drops odd seconds toward zero: 7200 gives 120, -1000 gives -16. date subtracts the rounded
// offset, so the instant and tzMinutes agree.
int32_t minutes(int32_t offsetSeconds) { return offsetSeconds / 60; }

}  // namespace

// The zone is held by reference and must outlive the tracker.
LogDateTracker::LogDateTracker(const ZoneOffsets& z) : zone(z) {}

void LogDateTracker::setStartDay(int64_t day) {
    current = State();
    current.known = true;
    current.day = day;
    // With 0 here the first line cannot seem to go back, so it falls on `day` itself.
    current.lastTod = 0;
}

bool LogDateTracker::parseUsDate(const std::string& text, size_t pos, int64_t& day, size_t& after) {
    int part[3] = {0, 0, 0};
    size_t i = pos;
    for (int k = 0; k < 3; ++k) {
        size_t start = i;
        // Reading up to five digits bounds the number yet still shows a year that is too long:
        // "20222" has length 5 and is refused, not cut to 2022.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
            part[k] = part[k] * 10 + (text[i++] - '0');
        size_t len = i - start;
        if (len == 0 || (k < 2 && len > 2) || (k == 2 && len != 4)) return false;
        if (k < 2) {
            if (i >= text.size() || text[i] != '/') return false;
            ++i;
        }
    }
    date::year_month_day ymd{date::year{part[2]}, date::month{static_cast<unsigned>(part[0])},
                             date::day{static_cast<unsigned>(part[1])}};
    if (!ymd.ok() || part[2] < 1970 || part[2] > 2037) return false;
    day = date::sys_days{ymd}.time_since_epoch().count();
    after = i;
    return true;
}

bool LogDateTracker::statedDate(const std::string& line, int64_t& day) {
    size_t after = 0;
    size_t ts = line.find(") TIMESTAMP ");
    // 12 is the length of the text searched for. Once it is found, the banner form is not tried,
    // even if the date is bad.
    if (ts != std::string::npos) return parseUsDate(line, ts + 12, day, after);
    if (line.find(" started on ") == std::string::npos) return false;
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\t'))
        --end;
    if (end == 0 || line[end - 1] != ')') return false;
    // The last parenthesis is taken because a banner has others before it, and the date must fill
    // it entirely.
    size_t open = line.rfind('(', end - 1);
    if (open == std::string::npos) return false;
    return parseUsDate(line, open + 1, day, after) && after == end - 1;
}

std::string LogDateTracker::dayText(int64_t day) {
    date::year_month_day ymd{date::sys_days{date::days{day}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

LogDateTracker::Outcome LogDateTracker::date(const std::string& line, int64_t& instant,
                                             int32_t& tzMinutes, std::string& warning) {
    warning.clear();
    int tod = 0, hour = 0;
    if (!LogLineTime::parse(line, tod, hour)) return NO_TIME;
    int64_t stated = 0;
    bool hasDate = statedDate(line, stated);
    if (!current.known && !hasDate) return UNDATED;

    // Changes go to a copy, stored only after the range check, so a line out of range leaves no
    // trace.
    State next = current;
    if (!current.known) {
        next.known = true;
        next.day = stated;
        next.inFold = false;
    } else {
        if (tod < current.lastTod) {
            int32_t step = current.lastTod - tod;
            bool sameDay = step <= JitterSeconds;
            // A long step back can be the repeated hour only once a day, hence the inFold test. In
            // Madrid on 2022-10-30, 02:00:00 after 02:59:59 is 01:00:00 UTC with the later offset,
            // not before 00:59:59 UTC, so the day stays.
            if (!sameDay && !current.inFold) {
                ZoneOffsets::Local l = zone.resolve(current.day * 86400 + tod);
                if (l.kind == ZoneOffsets::FOLD &&
                    current.day * 86400 + tod - minutes(l.later) * 60 >= current.lastInstant) {
                    sameDay = true;
                    next.inFold = true;
                }
            }
            if (!sameDay) {
                ++next.day;
                next.inFold = false;
            }
        }
        if (hasDate && stated != next.day) {
            warning = "the line states " + dayText(stated) + " but the clock gives " +
                      dayText(next.day) + "; dating from the stated day on";
            next.day = stated;
            next.inFold = false;
        }
    }
    int64_t local = next.day * 86400 + tod;
    ZoneOffsets::Local l = zone.resolve(local);
    // inFold stays set until the day changes, but counts only while the time is ambiguous.
    int32_t offset = l.kind == ZoneOffsets::FOLD && next.inFold ? l.later : l.earlier;
    int64_t at = local - minutes(offset) * 60;
    // East of UTC the first hours of 1970 fall below zero: 00:30 at +60 gives -1800.
    if (at < 0 || at > MaxInstant) return OUT_OF_RANGE;
    next.lastTod = tod;
    next.lastInstant = at;
    current = next;
    instant = at;
    tzMinutes = minutes(offset);
    return DATED;
}

}  // namespace Quelto
