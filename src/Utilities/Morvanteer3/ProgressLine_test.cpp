#include "Utilities/Morvanteer3/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

using Quelto::ProgressLine;
using Quelto::RunSummary;

TEST(ProgressLine, RewritesOneLineMakesRoomAndClearsItAtTheEnd) {
    RunSummary::Day first;
    first.day = "2003-01-05T00:00:00Z";
    first.pollerFiles = 2;
    first.logFiles = 10;
    first.lines = 12345;
    first.records = 678;
    RunSummary::Day second;
    second.day = "2003-01-06T00:00:00Z";
    RunSummary::Day third;
    third.day = "2003-01-07T00:00:00Z";
    const std::string one = "nesk: day 1/3 2003-01-05: 12 file(s), 12345 line(s), 678 record(s)";
    const std::string two = "nesk: day 2/3 2003-01-06: 0 file(s), 0 line(s), 0 record(s)";
    const std::string three = "nesk: day 3/3 2003-01-07: 0 file(s), 0 line(s), 0 record(s)";

    std::ostringstream out;
    {
        ProgressLine progress(out, 3);
        EXPECT_EQ(out.str(), "");
        progress.day(first);
        EXPECT_EQ(out.str(), "\r" + one);
        out.str("");
        progress.day(second);
        // The shorter text blanks the rest of the longer one.
        EXPECT_EQ(out.str(), "\r" + two + std::string(one.size() - two.size(), ' '));
        out.str("");
        // Room for an echoed error: the line is blanked, once; the next day shows again.
        progress.clear();
        progress.clear();
        EXPECT_EQ(out.str(), "\r" + std::string(two.size(), ' ') + "\r");
        out.str("");
        progress.day(third);
        EXPECT_EQ(out.str(), "\r" + three);
        out.str("");
        progress.finish();
        // The line is blanked and the cursor left at its start; no line feed is left behind.
        EXPECT_EQ(out.str(), "\r" + std::string(three.size(), ' ') + "\r");
        out.str("");
        progress.day(first);
    }
    EXPECT_EQ(out.str(), "");  // nothing after finish, also not when the object goes

    std::ostringstream quiet;
    { ProgressLine unused(quiet, 5); }
    EXPECT_EQ(quiet.str(), "");
}
