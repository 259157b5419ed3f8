// Failures an operator must see: each refused run ends with a non-zero status and says why
// on standard error; "--check" reports what a build would use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "E2EFixture.h"

using e2e::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

class OperableTest : public e2e::E2EFixture {
  protected:
    // One GMT day (2003-01-05) of product "cad" from a server five hours west of GMT: a poll
    // at 20:00Z with anna on solver, and a debug log in which ben takes solver at 21:00Z,
    // one line that is no log line, and data up to the GMT midnight, so that the snapshot
    // of 2003-01-06T00:00:00Z is written.
    void writeWestDay() {
        writeFile(pollerDir(2003, 1, 5) + "LMSTAT-srv1-a.in",
                  "Type=flex\nTZ=-300\nProduct=cad\nStart=1041796800\nEnd=1041796830\n"
                  "FEATURES:\nsolver:1.0:vend:4\nUSAGE:\nsolver:1.0:vend:4:1:anna:h1:0\n@END\n");
        writeFile(logInputDir(2003, 1, 5) + "srv1-1.in",
                  "Type=zaldor\nTZ=-300\nProduct=cad\nStart=1041793200\nDATA:\n"
                  "16:00:00 (vend) OUT: \"solver\" ben@h2\n"
                  "this is no log line\n"
                  "@END 1041811200\n");
    }

    // The host's offset from GMT now, in seconds, under `tz`.
    static long offsetNow(const char* tz) {
        const char* old = getenv("TZ");
        const std::string saved = old ? old : "";
        setenv("TZ", tz, 1);
        tzset();
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        if (old)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        return local.tm_gmtoff;
    }
};

TEST_F(OperableTest, UsageErrorsNameTheWord) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--bogus", "2003-01-05", "2003-01-05"}, "unknown option \"--bogus\""},
        {{"-x", "2003-01-05", "2003-01-05"}, "unknown option \"-x\""},
        {{"2003-01-05", "2003-01-05", "spare"}, "extra argument \"spare\""},
        {{"2003-01-05", "2003-01-06", "-c", "other.conf"}, "\"-c\" must come before the dates"},
        {{"2003-01-05"}, "the end date is missing"},
        {{}, "dates are missing"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        RunResult r = runNesk(c.args);
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_THAT(r.err, HasSubstr("nesk: ERROR: Usage: ")) << label;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << label << r.err;
        EXPECT_EQ(processingLog(), "") << label;
    }
    // Nothing was built, and nothing was created in the archive.
    EXPECT_TRUE(e2e::listTree(archiveDir).empty());
}

TEST_F(OperableTest, BadPeriodsAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"2003-01-06", "2003-01-05"}, "(23.27.16) The end date 2003-01-05 lies before the start date 2003-01-06"},
        {{"2003-13-01", "2003-01-05"}, "(23.27.08)"},
        {{"2038-01-15", "2038-01-16"}, "1970-01-01 to 2038-01-15"},
        {{"1969-12-31", "1970-01-02"}, "1970-01-01 to 2038-01-15"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        RunResult r = runNesk(c.args);
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_THAT(r.err, HasSubstr("nesk: FATAL: ")) << label;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << label << r.err;
        EXPECT_THAT(r.err, HasSubstr("Unable to configure.")) << label;
    }
    // The last day the rule allows is built.
    RunResult last = runNesk({"2038-01-15", "2038-01-15"});
    EXPECT_EQ(last.status, 3) << last.err;
}

TEST_F(OperableTest, ConfigurationFailuresSayWhy) {
    struct Case {
        const char* name;
        std::string text;  // nesk.conf; empty: QUELTO_CONF names a missing store
        const char* reason;
    };
    const std::string good = confText(conf);
    const Case cases[] = {
        {"missing store", "", "Settings store"},
        {"unclosed block", good + "nesk () = \"\" {\n  log () = \"\" {\n", "expected '}' closing block"},
        {"trailing garbage", good + "garbage\n", "is incomplete at the end of the file"},
        {"stray brace", good + "}\n", "'}' without an open block"},
        {"bad syntax", good + "nesk () \"x\" {}\n", "expected '='"},
    };
    for (const Case& c : cases) {
        e2e::removeTree(logDir);
        e2e::makeDirs(logDir);
        Launch how;
        how.keepConfFile = true;
        if (c.text.empty()) {
            writeConf(conf);
            unlink(storeFile.c_str());
        } else {
            writeStore("");
            writeFile(confFile, c.text);
        }
        RunResult r = launchNesk({"2003-01-05", "2003-01-05"}, how);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_THAT(r.err, HasSubstr("nesk: ")) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << c.name << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr("Unable to configure.")) << c.name;
        if (!c.text.empty()) {
            EXPECT_THAT(r.err, HasSubstr(confFile)) << c.name;
            EXPECT_THAT(r.err, HasSubstr("line ")) << c.name;
        }
        EXPECT_THAT(r.err, Not(HasSubstr("Message not found"))) << c.name;
        EXPECT_EQ(processingLog(), "") << c.name;
    }
}

TEST_F(OperableTest, MissingArchiveDirectoryIsNeverCreated) {
    e2e::removeTree(archiveDir);
    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("nesk: FATAL: (23.27.14) Archive directory \"" + archiveDir));
    EXPECT_EQ(access(archiveDir.c_str(), F_OK), -1);
    // The temporary directory may be created.
    e2e::makeDirs(archiveDir);
    e2e::removeTree(tempDir);
    EXPECT_EQ(runNesk({"2003-01-05", "2003-01-05"}).status, 3);
    EXPECT_EQ(access(tempDir.c_str(), F_OK), 0);
}

TEST_F(OperableTest, PeriodWithoutInputIsStatusThree) {
    RunResult none = runNesk({"2003-01-05", "2003-01-06"});
    EXPECT_EQ(none.status, 3);
    EXPECT_THAT(none.err, HasSubstr("nesk: WARNING: No input file was found in the period"));
    writeFile(pollerDir(2003, 1, 6) + "LMSTAT-a.in",
              "Type=flex\nTZ=0\nProduct=p\nStart=1041811200\nEnd=1041811230\nFEATURES:\n"
              "feat:1.0:vend:10\nUSAGE:\n@END\n");
    RunResult some = runNesk({"2003-01-05", "2003-01-06"});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_THAT(some.err, Not(HasSubstr("No input file")));
    EXPECT_THAT(some.err, Not(HasSubstr("record(s) written")));  // not a terminal, no -v
    RunResult told = runNesk({"-v", "2003-01-05", "2003-01-06"});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_THAT(told.err, HasSubstr("2003-01-05T00:00:00Z: 0 poller file(s), 0 debug-log file(s), "
                                    "0 line(s) read, 0 product(s), 0 record(s) written\n"));
    EXPECT_THAT(told.err, HasSubstr("2003-01-06T00:00:00Z: 1 poller file(s), 0 debug-log file(s), "
                                    "9 line(s) read, 1 product(s), "));
    EXPECT_THAT(told.err, HasSubstr("total (2 day(s)): 1 poller file(s)"));
    EXPECT_THAT(neskLog(), HasSubstr("(23.27.19) Built 2003-01-06T00:00:00Z: 1 poller file(s)"));
}

TEST_F(OperableTest, CheckReportsWhatABuildWouldUse) {
    RunResult ok = runNesk({"--check", "-c", confFile});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("configuration file: " + confFile + "\n"));
    EXPECT_THAT(ok.out, HasSubstr("archive directory: " + archiveDir + "\n"));
    EXPECT_THAT(ok.out, HasSubstr("temporary directory: " + tempDir + "\n"));
    EXPECT_THAT(ok.out, HasSubstr("log directory: " + logDir + "\n"));
    EXPECT_THAT(ok.out, HasSubstr("configuration OK\n"));
    EXPECT_EQ(processingLog(), "");  // nothing was built

    // The sample configuration, run where its relative paths lead (as the demo does).
    ASSERT_EQ(symlink((std::string(NESK_SOURCE_DIR) + "/etc").c_str(), (root + "/etc").c_str()), 0);
    RunResult sample =
        runNesk({"--check", "-c", std::string(NESK_SOURCE_DIR) + "/examples/nesk.conf"});
    EXPECT_THAT(sample.err, Not(HasSubstr("is not valid"))) << sample.err;

    writeFile(confFile, confText(conf) + "nesk () = \"\" {\n");
    Launch how;
    how.keepConfFile = true;
    RunResult broken = launchNesk({"--check"}, how);
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.err, HasSubstr("is not valid: line "));
    EXPECT_THAT(broken.out, Not(HasSubstr("configuration OK")));
}

// The log's time stamps and the snapshot's zone line are the host's, from the first log line
// to the last, however far west the server whose debug log was read lies.
TEST_F(OperableTest, LogAndSnapshotUseTheHostZoneNotTheServers) {
    writeWestDay();
    const time_t before = time(nullptr);
    RunResult r = runNesk({"2003-01-05", "2003-01-05"}, "Europe/Oslo");
    const time_t after = time(nullptr);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string snapshot =
        e2e::readFile(pollerDir(2003, 1, 6) + "LMSTAT-20030106T000000Z-cad-NESK.in.gz");
    ASSERT_NE(snapshot, "") << e2e::listTree(archiveDir).size();
    EXPECT_NE(snapshot.find("\nTZ=60\n"), std::string::npos) << snapshot;  // Oslo in January

    // Every time stamp of the log is Oslo's wall clock during the run.
    const long offset = offsetNow("Europe/Oslo");
    const std::string log = neskLog();
    const std::regex stamp(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))");
    int stamps = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), stamp), end; it != end; ++it) {
        struct tm fields = {};
        fields.tm_year = std::stoi((*it)[1]) - 1900;
        fields.tm_mon = std::stoi((*it)[2]) - 1;
        fields.tm_mday = std::stoi((*it)[3]);
        fields.tm_hour = std::stoi((*it)[4]);
        fields.tm_min = std::stoi((*it)[5]);
        fields.tm_sec = std::stoi((*it)[6]);
        const long wall = static_cast<long>(timegm(&fields));
        // Time stamps of the data (2003) are not the log's own.
        if (fields.tm_year < 120) continue;
        ++stamps;
        EXPECT_GE(wall, before + offset - 1) << it->str();
        EXPECT_LE(wall, after + offset + 1) << it->str();
    }
    EXPECT_GE(stamps, 3) << log;
    EXPECT_NE(log.find("Closing log file"), std::string::npos) << log;
}

// The summary counts per day and product: files, lines read and skipped, records written.
TEST_F(OperableTest, SummaryCountsEachProductOfADay) {
    writeWestDay();
    RunResult r = runNesk({"-v", "2003-01-05", "2003-01-05"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch day, product;
    ASSERT_TRUE(std::regex_search(
        r.err, day,
        std::regex("2003-01-05T00:00:00Z: 1 poller file\\(s\\), 1 debug-log file\\(s\\), "
                   "18 line\\(s\\) read, 1 product\\(s\\), (\\d+) record\\(s\\) written\n")))
        << r.err;
    // 10 lines of the poll and 8 of the log; the line that is no log line is skipped.
    ASSERT_TRUE(std::regex_search(
        r.err, product,
        std::regex("  2003-01-05T00:00:00Z cad: 2 file\\(s\\), 18 line\\(s\\) read, 1 skipped, "
                   "(\\d+) record\\(s\\) written\n")))
        << r.err;
    EXPECT_EQ(product[1], day[1]);
    EXPECT_NE(day[1], "0");
    EXPECT_THAT(neskLog(), HasSubstr("(23.27.19) Built 2003-01-05T00:00:00Z cad: 2 file(s), "
                                     "18 line(s) read, 1 skipped, " + day[1].str() + " record(s)"));
    // No progress line is written where standard error is no terminal.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
}
