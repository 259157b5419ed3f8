// TimeGrid: the counted time of a report cut into segments, each belonging to one period
// (a row's day, week or month, an hour of the week, a chart's bucket). Segments are sorted,
// never overlap and are never empty; time outside every segment is not counted. Periods
// are numbered from 0 in time order (hours of the week: Monday 00-01 is 0, Sunday 23-24 is
// 167) and know their label, their bounds and how many counted seconds they hold.
//
// Days are the local days of the process's time zone (TZ, through mktime), or GMT days
// with `utc`; a day lasts from one midnight to the next, so 23 or 25 hours across a clock
// change. Weeks start on Monday, a week or month that begins before the first day of the
// report still carries the label of its own first day.
#ifndef QUELTO_TIMEGRID_H
#define QUELTO_TIMEGRID_H

#include <cstdint>
#include <string>
#include <vector>

#include "Utilities/Report/ReportOptions.h"

namespace Quelto {

class TimeGrid {
  public:
    struct Segment {
        int64_t start, end;
        uint32_t period;
    };
    struct Period {
        std::string label;  // YYYY-MM-DD of the first day; "Mon 08" for hours of the week
        int64_t start = 0, end = 0;
        int64_t counted = 0;
    };

    // The report's periods between the first and last day of `o`, in periods of `by`,
    // counting the hours and weekdays of `o`; nothing from `limit` on is counted.
    static TimeGrid calendar(const ReportOptions& o, ReportOptions::By by, int64_t limit);
    // The same counted time, in 168 periods: the hours of the week.
    static TimeGrid hoursOfWeek(const ReportOptions& o, int64_t limit);
    // [start, end) in periods of `width` seconds, all of it counted.
    static TimeGrid buckets(int64_t start, int64_t end, int64_t width);

    // The start of a day in local time or GMT.
    static int64_t dayStart(const CivilDate& d, bool utc);
    // Local (or GMT) time of `t` as 2003-01-07T09:13:27+01:00 (Z for GMT).
    static std::string isoTime(int64_t t, bool utc);

    // The period whose counted time holds `t`, or -1.
    int periodAt(int64_t t) const;
    // Index of the first segment that ends after `t` (segments.size() when none). `from`
    // is a known lower bound of the answer (a walk forward in time passes the last one):
    // the segments just after it are tried first.
    std::size_t firstSegmentAfter(int64_t t, std::size_t from = 0) const;

    std::vector<Segment> segments;
    std::vector<Period> periods;

  private:
    // Sorts and cuts the segments so they neither overlap nor reach `limit`, drops empty
    // ones and sums each period's counted seconds.
    void finish(int64_t limit);
};

}  // namespace Quelto

#endif
