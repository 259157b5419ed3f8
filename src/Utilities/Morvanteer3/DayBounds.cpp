#include "Utilities/Morvanteer3/DayBounds.h"

#include <ctime>

#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/Numbers.h"

namespace Quelto {

std::string DayBounds::dayDirectory(const std::string& archiveDir, const std::string& sub,
                                    const DateTime& day) {
    DateT date = day.getDate();
    return archiveDir + sub + "/" + std::to_string(date.year) + "/" + std::to_string(date.month) +
           "/" + std::to_string(date.day) + "/";
}

long DayBounds::localMidnightAtOrBefore(long t) {
    // The host's rules (TZ), not the zone the last debug-log file made current.
    std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return t - t % DaySeconds;
    const long offset = local.tm_gmtoff;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    if (midnight != static_cast<std::time_t>(-1) && midnight <= when && when - midnight <= 90000)
        return static_cast<long>(midnight);
    // No usable answer from the zone rules: the offset at t, as for a day of 24 hours.
    return (t + offset) - (t + offset) % DaySeconds - offset;
}

long DayBounds::localMidnightAfter(long t) {
    // A local day lasts 23 to 25 hours, so 26 hours after the midnight at or before t lies
    // inside the local day that follows it.
    return localMidnightAtOrBefore(localMidnightAtOrBefore(t) + DaySeconds + 7200);
}

DayBounds DayBounds::of(const DateTime& day) {
    DayBounds b;
    b.dayStart = day.getInternalTime();
    b.dayEnd = b.dayStart + DaySeconds;
    long tz = static_cast<long>(day.getTimeZone(false)) * 60;
    long local = localMidnightAtOrBefore(b.dayStart);
    if (tz > 0 && local < b.dayStart) local = localMidnightAfter(b.dayStart);
    b.localDayStart = local;
    b.localDayEnd = localMidnightAfter(b.localDayStart);
    return b;
}

}  // namespace Quelto
