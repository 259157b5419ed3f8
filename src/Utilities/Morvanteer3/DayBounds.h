// DayBounds: the GMT day being built and the local day that belongs to it, in seconds since
// 1970. dayEnd is dayStart + 86400. East of GMT the local day is the one whose midnight
// falls inside the GMT day; at or west of GMT it is the one under way at the GMT midnight.
// Local midnights come from the host zone's rules (TZ), so a local day of 23 or 25 hours
// (a summer-time switch) has its real bounds.
#ifndef QUELTO_DAYBOUNDS_H
#define QUELTO_DAYBOUNDS_H

#include <string>

namespace Quelto {

class DateTime;

class DayBounds {
  public:
    DayBounds() : dayStart(0), dayEnd(0), localDayStart(0), localDayEnd(0) {}

    long dayStart;
    long dayEnd;
    long localDayStart;
    long localDayEnd;

    // The bounds for the GMT day starting at day.
    static DayBounds of(const DateTime& day);
    // The latest local midnight at or before t, and the first one after t. Outside the
    // range of the zone rules the offset at t is used.
    static long localMidnightAtOrBefore(long t);
    static long localMidnightAfter(long t);
    // archiveDir + sub + "/" + Y + "/" + M + "/" + D + "/", without leading zeros, for the
    // GMT date of day.
    static std::string dayDirectory(const std::string& archiveDir, const std::string& sub,
                                    const DateTime& day);
};

}  // namespace Quelto

#endif
