/*
 * Checks that lines dated by hand survive merge, render and parse with the same instants, and that
 * repeated merges neither lose nor double a line. Times are given as seconds into a fixed UTC day
 * plus an offset in minutes, and the clock text in each line has to agree with both, because parse
 * works the instant out again from that text. Round trips read into a fresh SliceDay, so nothing
 * can be left over from the object that wrote the file.
 */
#include "Import/SliceDay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelto {
namespace {

// 2022-10-30: Europe/Madrid goes from +120 to +60 at 01:00 UTC.
const int64_t Day = 1667088000;

// `text` must show the local time of `secondsIntoDay` at `tz`: 3599 s plus 120 min is 10799 s,
// hence " 2:59:59".
SliceLine at(int64_t secondsIntoDay, int32_t tz, const std::string& text) {
    return SliceLine{Day + secondsIntoDay, tz, text};
}

std::vector<std::string> texts(const SliceDay& d) {
    std::vector<std::string> out;
    for (const SliceLine& l : d.lines()) out.push_back(l.text);
    return out;
}

TEST(SliceDayTest, RenderedSectionsReadBackWithTheBuildersClock) {
    // Local 01:59:58 and 02:59:59 at +120 (23:59:58 and 00:59:59 UTC: the first is the
    // previous GMT day, so only the second is here), then 02:00:00 at +60 after the switch,
    // and a line after the local midnight in a zone west of GMT in its own section.
    SliceDay day(Day);
    std::vector<SliceLine> in = {
        at(3599, 120, " 2:59:59 (lmgrd) TIMESTAMP 10/30/2022"),
        at(3600, 60, " 2:00:00 (MLM) OUT: \"MATLAB\" jos\xC3\xA9 m\xC3\xBCller@ws 1"),
        at(3600, 60, " 2:00:00 (MLM) IN: \"MATLAB\" jos\xC3\xA9 m\xC3\xBCller@ws 1"),
        at(86399, 60, "0:59:59 (MLM) IN: \"X\" a@b"),
    };
    day.merge(in, Day + 86400);
    std::string file = day.render("matlab");
    // The offset change splits the lines in two sections, the first ending at the start of the
    // second, 1667091600. The 0:59:59 line stays in the +60 section, since hour 0 after hour 2
    // moves the local date on.
    EXPECT_EQ(file,
              "Type=zaldor\nTZ=120\nProduct=matlab\nStart=1667091599\nDATA:\n"
              " 2:59:59 (lmgrd) TIMESTAMP 10/30/2022\n@END 1667091600\n"
              "Type=zaldor\nTZ=60\nProduct=matlab\nStart=1667091600\nDATA:\n"
              " 2:00:00 (MLM) OUT: \"MATLAB\" jos\xC3\xA9 m\xC3\xBCller@ws 1\n"
              " 2:00:00 (MLM) IN: \"MATLAB\" jos\xC3\xA9 m\xC3\xBCller@ws 1\n"
              "0:59:59 (MLM) IN: \"X\" a@b\n@END 1667174400\n");
    SliceDay back(Day);
    std::string why;
    ASSERT_TRUE(back.parse(file, why)) << why;
    ASSERT_EQ(back.lines().size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(back.lines()[i].instant, in[i].instant) << i;
        EXPECT_EQ(back.lines()[i].tzMinutes, in[i].tzMinutes) << i;
    }
    EXPECT_EQ(back.end(), Day + 86400);
}

TEST(SliceDayTest, LocalMidnightInsideASectionAdvancesTheDate) {
    SliceDay day(Day);
    // At -300, 04:00 UTC is 23:00 of the day before and 06:00 UTC is 1:00. Both lines share a
    // section, so the read back depends on the drop from hour 23 to hour 1 adding a day.
    day.merge({at(4 * 3600, -300, "23:00:00 (d) OUT: f u@h"),
               at(6 * 3600, -300, " 1:00:00 (d) IN: f u@h")},
              Day + 6 * 3600);
    SliceDay back(Day);
    std::string why;
    ASSERT_TRUE(back.parse(day.render("p"), why)) << why;
    ASSERT_EQ(back.lines().size(), 2u);
    EXPECT_EQ(back.lines()[1].instant, Day + 6 * 3600);
}

TEST(SliceDayTest, MergeKeepsEveryLineOnceAndOnlyGrows) {
    const SliceLine a = at(10, 0, "0:00:10 (d) OUT: f u@h"),
                    b = at(10, 0, "0:00:10 (d) OUT: f v@h"), c = at(20, 0, "0:00:20 (d) IN: f u@h"),
                    d = at(30, 0, "0:00:30 (d) IN: f v@h");
    struct Case {
        const char* name;
        std::vector<SliceLine> first, second;
        std::vector<std::string> expected;
        // Counts what the second merge returns; the first merge's count is not checked.
        size_t addedBySecond;
    } cases[] = {
        {"the same lines again", {a, b, c}, {a, b, c}, {a.text, b.text, c.text}, 0},
        {"a longer copy", {a, b}, {a, b, c, d}, {a.text, b.text, c.text, d.text}, 2},
        {"the rest of a second read again", {a}, {a, b, c}, {a.text, b.text, c.text}, 2},
        {"a second split between runs", {a}, {b, c}, {a.text, b.text, c.text}, 2},
        {"an identical line twice in a second", {a, a}, {a, a, c}, {a.text, a.text, c.text}, 1},
        {"a shorter copy adds nothing", {a, b, c, d}, {a, b}, {a.text, b.text, c.text, d.text}, 0},
        {"lines out of order are put in time order", {c, a}, {}, {a.text, c.text}, 0},
    };
    for (const Case& k : cases) {
        SliceDay day(Day);
        day.merge(k.first, Day + 40);
        // The second merge passes an earlier end than the first, so the check below shows that the
        // end time does not go back.
        EXPECT_EQ(day.merge(k.second, Day + 30), k.addedBySecond) << k.name;
        EXPECT_EQ(texts(day), k.expected) << k.name;
        EXPECT_EQ(day.end(), Day + 40) << k.name;
    }
}

TEST(SliceDayTest, RefusesFilesItDidNotWrite) {
    // Each entry breaks one rule of parse, but the test asks just for a refusal with some reason,
    // not for a given message.
    const char* bad[] = {
        "garbage\n",
        "TZ=60\nDATA:\n0:00:01 (d) x\n@END 5\n",                  // no Start=
        "TZ=0\nStart=1667088000\nDATA:\n0:00:01 (d) x\n",         // no @END
        "TZ=0\nStart=1667088000\nDATA:\nno time here\n@END 1\n",  // a line without time
        "TZ=0\nStart=1667088010\nDATA:\n0:00:10 (d) x\n0:00:05 (d) y\n@END 1\n",  // goes back
        "TZ=0\nStart=1667001600\nDATA:\n0:00:10 (d) x\n@END 1\n",                 // the day before
        "TZ=99999\nStart=1667088000\nDATA:\n0:00:10 (d) x\n@END 1\n",
    };
    for (const char* file : bad) {
        SliceDay day(Day);
        std::string why;
        EXPECT_FALSE(day.parse(file, why)) << file;
        EXPECT_FALSE(why.empty());
    }
}

TEST(SliceDayTest, ANearlyDayLongGapInAHalfHourZoneStartsANewSection) {
    // India (+330): 05:40 local, then 05:20 local the next day, both in one GMT day. The
    // builder's clock sees the same hour and would take the second line for a step back.
    const int64_t day = 1659312000;  // 2022-08-01
    SliceDay slice(day);
    slice.merge({SliceLine{day + 10 * 60, 330, " 5:40:00 (d) a"},
                 SliceLine{day + 86400 - 10 * 60, 330, " 5:20:00 (d) b"}},
                day + 86400);
    std::string file = slice.render("p");
    // A second "Start=" proves the split. The clock stands at 20400 s local after 5:40:00; "
    // 5:20:00" has the same hour and would be put at 19200 s, whereas the line belongs at 105600
    // s. A section of its own starts the clock there.
    EXPECT_NE(file.find("Start=", file.find("Start=") + 1), std::string::npos) << file;
    SliceDay back(day);
    std::string why;
    ASSERT_TRUE(back.parse(file, why)) << why;
    ASSERT_EQ(back.lines().size(), 2u);
    EXPECT_EQ(back.lines()[1].instant, day + 86400 - 600);
}

}  // namespace
}  // namespace Quelto
