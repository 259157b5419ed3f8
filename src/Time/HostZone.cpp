/*
 * Derives text from the wall clock and that from the offset at the same instant, so daylight
 * saving follows the instant.
 */
#include "Time/HostZone.h"

#include <ctime>

namespace Quelto {

namespace {

bool utcConfigured = false;

}  // namespace

void HostZone::setUtc(bool utc) { utcConfigured = utc; }

bool HostZone::isUtc() { return utcConfigured; }

int HostZone::offsetAt(const DateTime& instant) {
    if (utcConfigured) return 0;
    // POSIX lets localtime_r skip reading TZ, so tzset must run first; once is enough.
    static const bool initialised = (tzset(), true);
    (void)initialised;
    std::tm local{};
    const time_t t = static_cast<time_t>(instant.getInternalTime());
    if (localtime_r(&t, &local) == nullptr) return 0;
    // Seconds to minutes, truncating toward zero: 19800 gives 330.
    return static_cast<int>(local.tm_gmtoff / 60);
}

DateTimeT HostZone::wallClock(const DateTime& instant) {
    return DateTime::makeLocal(instant.getDateTime(), offsetAt(instant));
}

std::string HostZone::toString(const DateTime& instant, bool basic) {
    // A host zone at offset 0 gets no suffix.
    return DateTime::toString(wallClock(instant), basic, false) + (utcConfigured ? "Z" : "");
}

}  // namespace Quelto
