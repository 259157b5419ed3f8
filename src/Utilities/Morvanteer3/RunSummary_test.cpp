/*
 * Pins the exact report text and the way file tallies feed the product counts. The first test
 * covers the day lines and their sums, the second follows counts from several tallies through a
 * day into the indented product lines.
 */
#include "Utilities/Morvanteer3/RunSummary.h"

#include <gtest/gtest.h>

using Quelto::RunSummary;

TEST(RunSummary, DaysAndTotal) {
    RunSummary summary;
    // Without a day there is not even a total line.
    EXPECT_EQ(summary.text(), "");
    RunSummary::Day a;
    a.day = "2003-01-05T00:00:00Z";
    a.pollerFiles = 2;
    a.logFiles = 1;
    a.lines = 40;
    a.products = 2;
    a.records = 7;
    // The second day keeps its zero counts: it still gets a line and still counts in "2 day(s)".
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

TEST(RunSummary, ProductsOfADay) {
    RunSummary::Products products;
    {
        // One file with two sections of "cad" and one of a hostile name, then a second file.
        RunSummary::FileTally file(&products);
        file.section("cad", 10, 1);
        file.section("evil\r\x1b[2J", 4, 0);
        file.section("cad", 5, 2);
        file.section("mesh", 0, 0);  // an empty tail adds nothing
    }
    // A new tally starts with no names seen, so this counts as a second file: "cad" ends with 10 +
    // 5 + 3 lines and 1 + 2 skipped.
    RunSummary::FileTally(&products).section("cad", 3, 0);
    RunSummary::FileTally(nullptr).section("cad", 3, 0);  // counts nowhere
    // The size is checked before the lookups below, since operator[] would itself add a missing
    // name.
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products["cad"].files, 2u);
    EXPECT_EQ(products["cad"].lines, 18u);
    EXPECT_EQ(products["cad"].skipped, 3u);

    RunSummary::Day day;
    day.day = "2003-01-05T00:00:00Z";
    // Tallies leave records alone, so the value is set here, before the map is copied into the
    // day.
    products["cad"].records = 6;
    day.perProduct = products;
    RunSummary summary;
    summary.add(day);
    // The day line shows zeros beside filled product lines because the day's own counts are not
    // derived from its products.
    EXPECT_EQ(summary.text(),
              "2003-01-05T00:00:00Z: 0 poller file(s), 0 debug-log file(s), 0 line(s) read, "
              "0 product(s), 0 record(s) written\n"
              "  2003-01-05T00:00:00Z cad: 2 file(s), 18 line(s) read, 3 skipped, 6 record(s) "
              "written\n"
              "  2003-01-05T00:00:00Z evil??[2J: 1 file(s), 4 line(s) read, 0 skipped, 0 "
              "record(s) written\n"
              "total (1 day(s)): 0 poller file(s), 0 debug-log file(s), 0 line(s) read, "
              "0 product(s), 0 record(s) written\n");
}
