/*
 * Feeds short logs through a tracker and compares outcome, instant, offset and warning for each
 * line. dateAll does the shared work: it locates the zone, optionally sets a start day and dates
 * the lines in order with one tracker. The tests cover both changes of summer time in Madrid, the
 * day rules in UTC, and a given start day in Detroit.
 */
#include "Utilities/ImportLog/LogDateTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelto {
namespace {

struct Dated {
    LogDateTracker::Outcome outcome;
    int64_t instant;
    int32_t tz;
    bool warned;
};

// A negative startDay means none is given, so lines stay UNDATED until one states a date.
std::vector<Dated> dateAll(const char* zoneName, const std::vector<std::string>& lines,
                           int64_t startDay = -1) {
    ZoneOffsets zone;
    std::string why;
    EXPECT_TRUE(ZoneOffsets::locate(zoneName, zone, why)) << why;
    LogDateTracker tracker(zone);
    if (startDay >= 0) tracker.setStartDay(startDay);
    std::vector<Dated> out;
    for (const std::string& l : lines) {
        Dated d{LogDateTracker::NO_TIME, 0, 0, false};
        std::string warning;
        d.outcome = tracker.date(l, d.instant, d.tz, warning);
        d.warned = !warning.empty();
        out.push_back(d);
    }
    return out;
}

const char* const Banner =
    "10:25:31 (lmgrd) FlexNet Licensing (v11.18.1.0 build 279785 x64_n6) started on flexlm01 "
    "(IBM PC) (10/29/2022)";

TEST(LogDateTrackerTest, SummerTimeEndsInsideTheLog) {
    // Madrid, 2022-10-30: 03:00 CEST becomes 02:00 CET (01:00 UTC). The repeated hour is
    // not a new day, and the lines after it carry +60.
    auto d =
        dateAll("Europe/Madrid",
                {Banner, "23:59:00 (MLM) OUT: \"A\" u@h", " 2:59:59 (MLM) OUT: \"B\" u@h",
                 " 2:00:00 (MLM) IN: \"B\" u@h", " 2:30:00 (MLM) IN: \"A\" u@h",
                 " 3:00:00 (lmgrd) TIMESTAMP 10/30/2022", "23:00:00 (MLM) x", " 1:00:00 (MLM) y"});
    // Midnight UTC of each day, so an expected value is the local time of day minus the offset:
    // 7200 in summer, 3600 in winter.
    const int64_t oct29 = 1667001600, oct30 = oct29 + 86400;
    EXPECT_EQ(d[0].instant, oct29 + 10 * 3600 + 25 * 60 + 31 - 7200);
    EXPECT_EQ(d[1].instant, oct29 + 23 * 3600 + 59 * 60 - 7200);
    EXPECT_EQ(d[2].instant, oct30 + 3599);  // 02:59:59 CEST = 00:59:59 UTC
    EXPECT_EQ(d[2].tz, 120);
    // The clock went back 2:59:59 to 2:00:00. With the later offset this is one second after the
    // previous line, so the day does not advance.
    EXPECT_EQ(d[3].instant, oct30 + 3600);  // 02:00:00 CET = 01:00:00 UTC
    EXPECT_EQ(d[3].tz, 60);
    // The time moves forward here, so only the remembered inFold selects the later offset; the
    // earlier one would give oct30 + 1800.
    EXPECT_EQ(d[4].instant, oct30 + 5400);
    EXPECT_EQ(d[5].instant, oct30 + 7200);
    // The TIMESTAMP names the day already reckoned, which shows that the repeated hour did not
    // count as a new day.
    EXPECT_FALSE(d[5].warned);
    EXPECT_EQ(d[6].instant, oct30 + 22 * 3600);
    EXPECT_EQ(d[7].instant, oct30 + 86400);  // the next day, back in the first occurrence
    for (const Dated& x : d) EXPECT_EQ(x.outcome, LogDateTracker::DATED);
}

TEST(LogDateTrackerTest, SummerTimeBeginsInsideTheLog) {
    // Madrid, 2022-03-27: 02:00 CET becomes 03:00 CEST (01:00 UTC).
    auto d = dateAll("Europe/Madrid",
                     {" 1:59:59 (lmgrd) TIMESTAMP 3/27/2022",
                      " 2:30:00 (d) in the gap: a clock not yet set forward", " 3:00:00 (d) a"});
    // Midnight UTC of 2022-03-27.
    const int64_t mar27 = 1648339200;
    EXPECT_EQ(d[0].instant, mar27 + 3599);
    EXPECT_EQ(d[0].tz, 60);
    // A time that does not exist is read with the offset before the jump.
    EXPECT_EQ(d[1].tz, 60);
    EXPECT_EQ(d[1].instant, mar27 + 5400);
    // The instant is earlier than the previous line's although the wall clock moved on. Only the
    // wall clock decides about a new day, so the date stays.
    EXPECT_EQ(d[2].instant, mar27 + 3600);
    EXPECT_EQ(d[2].tz, 120);
}

TEST(LogDateTrackerTest, DatesComeFromStatedDaysAndTheClockGoingBack) {
    const int64_t day = 19205;  // 2022-08-01
    // `days` and `warned` hold entries for DATED lines only, so they can be shorter than
    // `outcomes`.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<LogDateTracker::Outcome> outcomes;
        std::vector<int64_t> days;  // local day of each DATED line
        std::vector<bool> warned;
    };
    const LogDateTracker::Outcome D = LogDateTracker::DATED, U = LogDateTracker::UNDATED,
                                  N = LogDateTracker::NO_TIME, R = LogDateTracker::OUT_OF_RANGE;
    // The steps are chosen around JitterSeconds: 10:00:10 to 10:00:05 is 5 seconds back and keeps
    // the day, while 10:00:05 to 09:50:00 is 605 and starts the next. Among the absurd dates, 13/1
    // and 2/30 are not in the calendar and 9999 is past the last year accepted; 25:00:00 already
    // fails as a time, so its valid date is not looked at.
    Case cases[] = {
        {"lines before the first date are skipped",
         {"10:00:00 (lmgrd) pid 1", "10:00:01 (lmgrd) TIMESTAMP 8/1/2022", "not a log line"},
         {U, D, N},
         {day},
         {false}},
        {"the clock going back starts the next day",
         {"22:00:00 (d) TIMESTAMP 8/1/2022", "23:59:59 (d) a", "00:00:01 (d) b", "23:00:00 (d) c",
          " 1:00:00 (d) d"},
         {D, D, D, D, D},
         {day, day, day + 1, day + 1, day + 2},
         {false, false, false, false, false}},
        {"a few seconds back is the same day",
         {"10:00:00 (d) TIMESTAMP 8/1/2022", "10:00:10 (d) a", "10:00:05 (d) b", "09:50:00 (d) c"},
         {D, D, D, D},
         {day, day, day, day + 1},
         {false, false, false, false}},
        {"a TIMESTAMP that disagrees with the clock wins",
         {"10:00:00 (d) TIMESTAMP 8/1/2022", "09:00:00 (d) next day by the clock",
          "09:30:00 (d) TIMESTAMP 8/1/2022", "09:40:00 (d) after it"},
         {D, D, D, D},
         {day, day + 1, day, day},
         {false, false, true, false}},
        {"a restart banner moves the date on",
         {"10:00:00 (d) TIMESTAMP 8/1/2022",
          "11:00:00 (lmgrd) FlexNet Licensing (v1) started on h (linux) (8/5/2022)",
          "11:00:01 (d) a"},
         {D, D, D},
         {day, day + 4, day + 4},
         {false, true, false}},
        {"absurd stated dates are not dates",
         {"10:00:00 (d) TIMESTAMP 13/1/2022", "10:00:00 (d) TIMESTAMP 2/30/2022",
          "10:00:00 (d) TIMESTAMP 1/1/9999", "25:00:00 (d) TIMESTAMP 8/1/2022"},
         {U, U, U, N},
         {},
         {}},
    };
    for (const Case& k : cases) {
        // In UTC the instant divided by 86400 is the local day itself, which the check below
        // relies on.
        auto d = dateAll("UTC", k.lines);
        ASSERT_EQ(d.size(), k.outcomes.size()) << k.name;
        size_t dated = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].outcome, k.outcomes[i]) << k.name << " line " << i;
            if (d[i].outcome != D) continue;
            // Stops before `days` and `warned` are indexed past their end.
            ASSERT_LT(dated, k.days.size()) << k.name;
            EXPECT_EQ(d[i].instant / 86400, k.days[dated]) << k.name << " line " << i;
            EXPECT_EQ(d[i].warned, k.warned[dated]) << k.name << " line " << i;
            ++dated;
        }
        // Catches the opposite case, fewer dated lines than expected.
        EXPECT_EQ(dated, k.days.size()) << k.name;
    }
    (void)R;
}

TEST(LogDateTrackerTest, StartDateDatesTheFirstLines) {
    auto d = dateAll("America/Detroit", {"23:00:00 (d) a", " 1:00:00 (d) b"}, 19205);
    // Detroit is four hours behind UTC in August, so 23:00 on day 19205 is 03:00 UTC on the next
    // day.
    EXPECT_EQ(d[0].instant, 19205 * 86400LL + 23 * 3600 + 4 * 3600);
    // From 23:00 back to 1:00 is 22 hours, so the day becomes 19206.
    EXPECT_EQ(d[1].instant, 19206 * 86400LL + 3600 + 4 * 3600);
    EXPECT_EQ(d[1].tz, -240);
    // Dates past 2038 do not fit the builder's seconds.
    auto late = dateAll("UTC", {"10:00:00 (d) x"}, 24855);  // 2038-01-19
    EXPECT_EQ(late[0].outcome, LogDateTracker::OUT_OF_RANGE);
}

}  // namespace
}  // namespace Quelto
