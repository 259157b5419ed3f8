// HostZone: the zone in which the program states its own times: the time stamps of its log
// and the zone line of the snapshots it writes. It is the host's zone rules (TZ, through
// localtime_r) or, when configured, UTC; never DateTime's process-wide current zone, which
// the zone of an input file moves while it is read, so that one run reports in one zone
// from its first log line to its last.
//
// Process-wide state (single thread only): whether UTC is configured, false at start.
#ifndef QUELTO_HOSTZONE_H
#define QUELTO_HOSTZONE_H

#include <string>

#include "Time/DateTime.h"

namespace Quelto {

class HostZone {
  public:
    static void setUtc(bool utc);
    static bool isUtc();
    // Minutes east of UTC in force at the instant: 0 under UTC, else the host's offset.
    static int offsetAt(const DateTime& instant);
    // The instant's wall-clock fields in this zone (local true); a wall clock past the end
    // of the time range reads as the range's end.
    static DateTimeT wallClock(const DateTime& instant);
    // The wall clock as text, "2004-03-07T13:00:00" (basic: "20040307T130000"); under UTC
    // with the suffix "Z".
    static std::string toString(const DateTime& instant, bool basic);
};

}  // namespace Quelto

#endif
