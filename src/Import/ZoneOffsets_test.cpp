/*
 * Checks offset lookup, local-time resolution and name refusal against real zone data. The
 * expected values rest on the 2022 European switch dates, so the tests need system zone data that
 * holds them.
 */
#include "Import/ZoneOffsets.h"

#include <gtest/gtest.h>

namespace Quelto {
namespace {

TEST(ZoneOffsetsTest, SummerTimeSwitchesInMadridAndDetroit) {
    ZoneOffsets madrid, detroit;
    std::string why;
    ASSERT_TRUE(ZoneOffsets::locate("Europe/Madrid", madrid, why)) << why;
    ASSERT_TRUE(ZoneOffsets::locate("America/Detroit", detroit, why)) << why;
    EXPECT_EQ(madrid.offsetAt(1656000000), 7200);  // June 2022
    EXPECT_EQ(madrid.offsetAt(1670000000), 3600);  // December 2022
    // An instant in July 2017: Detroit is then on summer time, and west of UTC is negative.
    EXPECT_EQ(detroit.offsetAt(1499171460), -4 * 3600);
    // 2022-10-30 02:30 local happens twice in Madrid; 2022-03-27 02:30 not at all.
    const int64_t fold = 1667097000, gap = 1648348200;
    // One day after the fold, 02:30 occurs once, already at the winter offset of 3600.
    ZoneOffsets::Local f = madrid.resolve(fold), g = madrid.resolve(gap),
                       u = madrid.resolve(fold + 86400);
    EXPECT_EQ(f.kind, ZoneOffsets::FOLD);
    EXPECT_EQ(f.earlier, 7200);
    EXPECT_EQ(f.later, 3600);
    EXPECT_EQ(g.kind, ZoneOffsets::GAP);
    EXPECT_EQ(g.earlier, 3600);
    EXPECT_EQ(g.later, 7200);
    EXPECT_EQ(u.kind, ZoneOffsets::UNIQUE);
    EXPECT_EQ(u.earlier, 3600);
}

TEST(ZoneOffsetsTest, UnknownAndMalformedNamesAreRefused) {
    // The last name would lead to an existing zone if its dots were followed as a path; it must
    // still fail.
    for (const char* name : {"", "Mars/Olympus", "../../etc/passwd", "/usr/share/zoneinfo/UTC",
                             "Europe/Madrid\n", "Europe/../Europe/Madrid"}) {
        ZoneOffsets z;
        std::string why;
        EXPECT_FALSE(ZoneOffsets::locate(name, z, why)) << name;
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace Quelto
