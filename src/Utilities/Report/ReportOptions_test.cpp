/*
 * Runs the option parser on argument lists as a shell would pass them. The cases cover a full set
 * of values, a list of refused command lines, and the archive directory taken from a configuration
 * file along with --help.
 */
#include "Utilities/Report/ReportOptions.h"

#include <gtest/gtest.h>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

// Builds an argv from strings, with the program name first. The insertion has to come before the
// pointers are taken, since it may move the strings, and args must outlive the call because argv
// points into it.
int parse(std::vector<std::string> args, ReportOptions& o, std::string& message) {
    args.insert(args.begin(), "nesk-report");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    bool exitNow;
    int status = o.parse(static_cast<int>(argv.size()), argv.data(), message, exitNow);
    // Holds for every call made through this helper: the program is to exit exactly when there is
    // an error status or a text to print.
    EXPECT_EQ(exitNow, status != 0 || !message.empty());
    return status;
}

TEST(ReportOptionsTest, ValuesAreRead) {
    ReportOptions o;
    std::string message;
    // 2004-02-29 is accepted because 2004 is a leap year; the same day in 2003 is among the
    // refused values below.
    ASSERT_EQ(parse({"--archive", "/a", "--from", "2003-01-06", "--to", "2004-02-29", "--product",
                     "alfcad", "--product", "bormesh", "--by", "week", "--per", "host", "--hours",
                     "8:30-17", "--weekdays", "fri-mon", "--utc", "--format", "json", "--html",
                     "r.html"},
                    o, message),
              0)
        << message;
    EXPECT_EQ(o.archive, "/a");
    EXPECT_EQ(o.to.year, 2004);
    EXPECT_EQ(o.to.day, 29);
    EXPECT_EQ(o.products, (std::vector<std::string>{"alfcad", "bormesh"}));
    EXPECT_EQ(o.by, ReportOptions::WEEK);
    EXPECT_EQ(o.per, ReportOptions::HOST);
    // 8:30 is 8 * 60 + 30 = 510 minutes and 17 is 17 * 60 = 1020.
    EXPECT_EQ(o.hourFrom, 510);
    EXPECT_EQ(o.hourTo, 1020);
    // Bits 5, 6, 0 and 1: 0x20 + 0x40 + 0x01 + 0x02 = 0x63, a range that wraps round the end of
    // the week.
    EXPECT_EQ(o.weekdays, 0x63u);  // Friday, Saturday, Sunday, Monday
    EXPECT_TRUE(o.utc);
    EXPECT_EQ(o.format, ReportOptions::JSON);
    EXPECT_EQ(o.html, "r.html");
}

TEST(ReportOptionsTest, BadValuesAreRefusedWithAReason) {
    // Each line is meant to break one rule, with the rest valid. A missing --to and the unknown
    // --bogus are refused by CLI11, the others by the checks after it; both ways must give status
    // 2 and the same message prefix.
    const std::vector<std::vector<std::string>> bad = {
        {"--from", "2003-01-06", "--to", "2003-01-07"},  // no archive
        {"--archive", "a", "--from", "2003-02-29", "--to", "2003-03-01"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-05"},
        {"--archive", "a", "--from", "1969-12-31", "--to", "2003-01-05"},
        {"--archive", "a", "--from", "2003-1-6", "--to", "2003-01-07"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2099-01-07"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--by", "year"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--per", "vendor"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--hours", "18-08"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--hours", "08-25"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--weekdays", "mon-fry"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--product", "../x"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--format", "xml"},
        {"--archive", "a", "--from", "2003-01-06"},
        {"--archive", "a", "-c", "x.conf", "--from", "2003-01-06", "--to", "2003-01-07"},
        {"-c", "/nonexistent/nesk.conf", "--from", "2003-01-06", "--to", "2003-01-07"},
        {"--archive", "a", "--from", "2003-01-06", "--to", "2003-01-07", "--bogus"},
    };
    for (const auto& args : bad) {
        // Fresh options for each case, so that values left by one command line can't affect the
        // next.
        ReportOptions o;
        std::string message;
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(parse(args, o, message), 2);
        EXPECT_NE(message.find("nesk-report: "), std::string::npos);
    }
}

TEST(ReportOptionsTest, ArchiveFromTheConfigurationAndHelp) {
    testutil::TestTempDir dir;
    testutil::writeFile(dir / "nesk.conf",
                        "nesk () = \"\" {\n  archive-dir (DirName) = \"" + dir.path() +
                            "/arch\" {}\n}\n");
    ReportOptions o;
    std::string message;
    ASSERT_EQ(parse({"-c", dir / "nesk.conf", "--from", "2003-01-06", "--to", "2003-01-07"}, o,
                    message),
              0)
        << message;
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // allows for something after it.
    EXPECT_EQ(o.archive.rfind(dir.path() + "/arch", 0), 0u);
    ReportOptions h;
    // --help succeeds although the required --from and --to are absent.
    EXPECT_EQ(parse({"--help"}, h, message), 0);
    EXPECT_NE(message.find("--weekdays"), std::string::npos);
}

}  // namespace
}  // namespace Quelto
