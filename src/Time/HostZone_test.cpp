// The program's own zone follows the host (or UTC when configured), whatever zone an input
// made DateTime's current zone.
#include "Time/HostZone.h"

#include <gtest/gtest.h>

#include "Time/TimeTestZone.h"

using Quelto::DateTime;
using Quelto::HostZone;
using Quelto::TimeTestZone;

namespace {

const long Jan5Noon = 1041768000L;  // 2003-01-05T12:00:00Z
const long Jul5Noon = 1057406400L;  // 2003-07-05T12:00:00Z

}  // namespace

TEST(HostZone, FollowsTheHostNotTheCurrentZone) {
    const struct {
        const char* host;
        long instant;
        int offset;
        const char* text;
    } cases[] = {
        {"Europe/Oslo", Jan5Noon, 60, "2003-01-05T13:00:00"},
        {"Europe/Oslo", Jul5Noon, 120, "2003-07-05T14:00:00"},
        {"America/New_York", Jan5Noon, -300, "2003-01-05T07:00:00"},
        {"UTC", Jan5Noon, 0, "2003-01-05T12:00:00"},
        // The wall clock past the end of the range reads as its end.
        {"Asia/Kolkata", 2147483647L, 330, "2038-01-19T03:14:07"},
    };
    for (const auto& c : cases) {
        TimeTestZone zone(c.host);
        // A debug-log section of a server nine hours east makes that the current zone.
        DateTime(0L).setTimeZone(540);
        const DateTime t(c.instant);
        EXPECT_EQ(t.getTimeZone(true), 540);
        EXPECT_EQ(HostZone::offsetAt(t), c.offset) << c.host;
        EXPECT_EQ(HostZone::toString(t, false), c.text) << c.host;
    }
    TimeTestZone zone("Europe/Oslo");
    EXPECT_EQ(HostZone::toString(DateTime(Jan5Noon), true), "20030105T130000");
}

TEST(HostZone, UtcWhenConfigured) {
    TimeTestZone zone("America/New_York");
    HostZone::setUtc(true);
    EXPECT_TRUE(HostZone::isUtc());
    EXPECT_EQ(HostZone::offsetAt(DateTime(Jan5Noon)), 0);
    EXPECT_EQ(HostZone::toString(DateTime(Jan5Noon), false), "2003-01-05T12:00:00Z");
    EXPECT_EQ(HostZone::toString(DateTime(Jan5Noon), true), "20030105T120000Z");
    const Quelto::DateTimeT wall = HostZone::wallClock(DateTime(Jan5Noon));
    EXPECT_EQ(wall.time.hour, 12);
    EXPECT_TRUE(wall.time.local);
    HostZone::setUtc(false);
    EXPECT_EQ(HostZone::offsetAt(DateTime(Jan5Noon)), -300);
}
