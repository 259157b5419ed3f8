// Failures an operator must see: each refused run ends with a non-zero status and says why
// on standard error; "--check" reports what a build would use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "E2EFixture.h"

using e2e::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

class OperableTest : public e2e::E2EFixture {};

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
