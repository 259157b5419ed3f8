// Dates the lines of a license-server debug log, whose lines carry only a wall-clock time
// in the server's zone.
//
// Rules, applied to every line that has a clock time:
//  - lmgrd's banner "... started on <host> (...) (m/d/yyyy)" and the daemons' lines
//    "TIMESTAMP m/d/yyyy" give the date of their own line. When it differs from the date
//    reckoned so far, the stated date wins from that line on and a warning says so.
//  - Otherwise the date is the previous line's, advanced by one day when the clock goes
//    backwards. Two backward steps are not a new day: one of at most JitterSeconds (lines
//    written slightly out of order), and the hour repeated when summer time ends (the
//    line's time occurs twice that day and its second occurrence is not before the previous
//    line).
//  - Before the first date is known lines are UNDATED (unless a start date was given).
// The UTC offset of each line is the zone's offset at that wall-clock time: in the
// repeated hour the first occurrence until the clock has gone back, in the hour skipped
// when summer time begins the offset before the jump. Offsets are whole minutes (as the
// slice header states them) and the instant is the wall-clock time minus that offset.
// Instants outside 1970..2038 (the builder's 32-bit seconds) are OUT_OF_RANGE and change
// no state.
#ifndef QUELTO_LOGDATETRACKER_H
#define QUELTO_LOGDATETRACKER_H

#include <cstdint>
#include <string>

#include "Import/ZoneOffsets.h"

namespace Quelto {

class LogDateTracker {
  public:
    static const int JitterSeconds = 300;

    // What the tracker knows after a line; saved between runs of a follow import.
    struct State {
        bool known = false;
        int64_t day = 0;      // local date, days since 1970-01-01
        int32_t lastTod = 0;  // seconds since local midnight of the last dated line
        bool inFold = false;  // in the second occurrence of a repeated hour
        int64_t lastInstant = 0;
    };
    enum Outcome { DATED, UNDATED, NO_TIME, OUT_OF_RANGE };

    explicit LogDateTracker(const ZoneOffsets& zone);

    // Lines before the first stated date are dated from `day` (days since 1970-01-01).
    void setStartDay(int64_t day);
    const State& state() const { return current; }
    void setState(const State& s) { current = s; }

    // Dates one line. For DATED, `instant` and `tzMinutes` are set; `warning` is set when
    // a stated date overrode the reckoned one.
    Outcome date(const std::string& line, int64_t& instant, int32_t& tzMinutes,
                 std::string& warning);

    // "m/d/yyyy" at `text`'s start; days since 1970-01-01, or false for no valid date.
    static bool parseUsDate(const std::string& text, size_t pos, int64_t& day, size_t& after);
    // The date a line states (banner or TIMESTAMP), if any.
    static bool statedDate(const std::string& line, int64_t& day);
    static std::string dayText(int64_t day);

  private:
    const ZoneOffsets& zone;
    State current;
};

}  // namespace Quelto

#endif
