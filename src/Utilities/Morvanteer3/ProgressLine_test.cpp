#include "Utilities/Morvanteer3/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

using Quelto::ProgressLine;
using Quelto::RunSummary;

TEST(ProgressLine, RewritesOneLineAndClearsItAtTheEnd) {
    RunSummary::Day first;
    first.day = "2003-01-05T00:00:00Z";
    first.pollerFiles = 2;
    first.logFiles = 10;
    first.lines = 12345;
    first.records = 678;
    RunSummary::Day second;
    second.day = "2003-01-06T00:00:00Z";

    std::ostringstream out;
    {
        ProgressLine progress(out, 2);
        EXPECT_EQ(out.str(), "");
        progress.day(first);
        const std::string one = "nesk: day 1/2 2003-01-05: 12 file(s), 12345 line(s), 678 record(s)";
        EXPECT_EQ(out.str(), "\r" + one);
        progress.day(second);
        const std::string two = "nesk: day 2/2 2003-01-06: 0 file(s), 0 line(s), 0 record(s)";
        // The shorter text blanks the rest of the longer one.
        EXPECT_EQ(out.str(), "\r" + one + "\r" + two + std::string(one.size() - two.size(), ' '));
        out.str("");
        progress.finish();
        // The line is blanked and the cursor left at its start; no line feed is left behind.
        EXPECT_EQ(out.str(), "\r" + std::string(two.size(), ' ') + "\r");
        out.str("");
        progress.day(first);
    }
    EXPECT_EQ(out.str(), "");  // nothing after finish, also not when the object goes

    std::ostringstream quiet;
    { ProgressLine unused(quiet, 5); }
    EXPECT_EQ(quiet.str(), "");
}
