#include "Utilities/Morvanteer3/RunSummary.h"

#include <gtest/gtest.h>

using Quelto::RunSummary;

TEST(RunSummary, DaysAndTotal) {
    RunSummary summary;
    EXPECT_EQ(summary.text(), "");
    RunSummary::Day a;
    a.day = "2003-01-05T00:00:00Z";
    a.pollerFiles = 2;
    a.logFiles = 1;
    a.lines = 40;
    a.products = 2;
    a.records = 7;
    RunSummary::Day b;
    b.day = "2003-01-06T00:00:00Z";
    summary.add(a);
    summary.add(b);
    EXPECT_EQ(summary.files(), 3u);
    EXPECT_EQ(summary.text(),
              "2003-01-05T00:00:00Z: 2 poller file(s), 1 debug-log file(s), 40 line(s) read, "
              "2 product(s), 7 record(s) written\n"
              "2003-01-06T00:00:00Z: 0 poller file(s), 0 debug-log file(s), 0 line(s) read, "
              "0 product(s), 0 record(s) written\n"
              "total (2 day(s)): 2 poller file(s), 1 debug-log file(s), 40 line(s) read, "
              "2 product(s), 7 record(s) written\n");
}
