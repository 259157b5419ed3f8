// Test helper: sets TZ for the lifetime of the object and restores it afterwards; clears
// the process-wide current zone on entry and exit so tests do not leak zones.
#ifndef QUELTO_TIMETESTZONE_H
#define QUELTO_TIMETESTZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

#include "Time/DateTime.h"

namespace Quelto {

class TimeTestZone {
  public:
    explicit TimeTestZone(const std::string& tz) {
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) saved = old;
        setenv("TZ", tz.c_str(), 1);
        tzset();
        DateTime(0L).resetTimeZone();
    }
    ~TimeTestZone() {
        if (hadOld)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        DateTime(0L).resetTimeZone();
    }
    TimeTestZone(const TimeTestZone&) = delete;
    TimeTestZone& operator=(const TimeTestZone&) = delete;

  private:
    bool hadOld;
    std::string saved;
};

}  // namespace Quelto

#endif
