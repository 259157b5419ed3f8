// DayBounds: day directories, and the local day of a GMT day east and west of GMT and
// across summer-time switches.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/DayBounds.h"

using Quelto::DateTime;
typedef BuilderTest::ZoneGuard ScopedTZ;

TEST(DayBounds, DayDirectoriesHaveNoLeadingZeros) {
    DateTime day(1078617600L);  // 2004-03-07T00:00:00Z
    EXPECT_EQ(Quelto::DayBounds::dayDirectory("/a/", "tessalin", day), "/a/tessalin/2004/3/7/");
    EXPECT_EQ(Quelto::DayBounds::dayDirectory("/a/", "zaldor2", DateTime(1072828800L)),  // 2003-12-31
              "/a/zaldor2/2003/12/31/");
}

TEST(DayBounds, LocalDayBoundsEastAndWestOfGmt) {
    const long d = 1041724800L;  // 2003-01-05T00:00:00Z
    struct Case {
        const char* tz;
        long expectedLocalStart;
    };
    const Case cases[] = {
        {"UTC0", d},
        {"EAST-1", d + 23 * 3600},     // one hour east: the first local midnight after d
        {"WEST+1", d - 86400 + 3600},  // one hour west: the last local midnight before d
        {"FAR-13", d + 11 * 3600},
        {"AWAY+11", d - 86400 + 11 * 3600},
    };
    for (const Case& c : cases) {
        ScopedTZ tz(c.tz);
        const Quelto::DayBounds b = Quelto::DayBounds::of(DateTime(d));
        EXPECT_EQ(b.dayStart, d) << c.tz;
        EXPECT_EQ(b.dayEnd, d + 86400) << c.tz;
        EXPECT_EQ(b.localDayStart, c.expectedLocalStart) << c.tz;
        EXPECT_EQ(b.localDayEnd, c.expectedLocalStart + 86400) << c.tz;
    }
}

TEST(DayBounds, LocalDayBoundsFollowSummerTimeSwitches) {
    // Local days of 23 and 25 hours: the bounds are the host zone's real local midnights.
    const long h = 3600;
    struct Case {
        const char* tz;
        long day;  // GMT midnight
        long localStart, localEnd;
    };
    const Case cases[] = {
        // Oslo, autumn 2003 (back at 01:00Z on the 26th): the 26th local lasts 25 hours.
        {"Europe/Oslo", 1067040000L, 1067040000L + 22 * h, 1067040000L + 47 * h},
        {"Europe/Oslo", 1067126400L, 1067126400L + 23 * h, 1067126400L + 47 * h},
        // Oslo, spring 2003 (forward at 01:00Z on 30 March).
        {"Europe/Oslo", 1048982400L, 1048982400L + 22 * h, 1048982400L + 46 * h},
        // New York, autumn and spring 2003 (west: the local day under way at GMT midnight).
        {"America/New_York", 1067126400L, 1067126400L - 20 * h, 1067126400L + 4 * h},
        {"America/New_York", 1049587200L, 1049587200L - 19 * h, 1049587200L + 5 * h},
    };
    // A debug-log file read earlier leaves its own zone current; the bounds ignore it.
    DateTime().setTimeZone(-300);
    for (const Case& c : cases) {
        ScopedTZ tz(c.tz);
        const Quelto::DayBounds b = Quelto::DayBounds::of(DateTime(c.day));
        EXPECT_EQ(b.localDayStart, c.localStart) << c.tz << " " << c.day;
        EXPECT_EQ(b.localDayEnd, c.localEnd) << c.tz << " " << c.day;
        EXPECT_EQ(Quelto::DayBounds::localMidnightAtOrBefore(c.localStart + 5 * h), c.localStart);
        EXPECT_EQ(Quelto::DayBounds::localMidnightAfter(c.localStart), c.localEnd);
    }
    DateTime().resetTimeZone();
}
