// The program shell run as a whole: exit statuses, standard-error texts, the processing log,
// the day walk across time zones, temporary files and refused product names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "E2EFixture.h"

using e2e::ConfMap;
using e2e::E2EFixture;
using e2e::RunResult;
using ::testing::HasSubstr;
using ::testing::EndsWith;
using ::testing::StartsWith;

namespace {

const char* const Usage =
    "NESK usage\n"
    "\n"
    "nesk [-v] [--shard I/N | --product NAME ...] [-c <configuration file>] <start> <end>\n"
    "nesk --check [-v] [--shard I/N | --product NAME ...] [-c <configuration file>]\n"
    "nesk --help | --version\n"
    "  <start> is start date of build\n"
    "  <end>   is end date of build (not before <start>)\n"
    "  Dates are YYYY-MM-DD or YYYYMMDD, 1970-01-01 to 2038-01-15.\n"
    "  --check reads the configuration, prints what it would use, builds nothing.\n"
    "  -v      prints the run summary per day and product on standard error.\n"
    "  --shard I/N builds the products whose name hashes to shard I of N;\n"
    "  --product NAME builds that product (repeatable). See nesk(1), SHARDS.\n"
    "Exit status: 0 built, 1 usage, configuration or build failure,\n"
    "             3 built, but no input file was found in the period.\n"
    "\n";

const std::string ConfigureFailure = std::string("Unable to configure.\n") + Usage + "\n";

// A poller snapshot of one product with one user.
std::string snapshot(const std::string& product, long start, const std::string& user) {
    return "Type=flex\nTZ=0\nProduct=" + product + "\nStart=" + std::to_string(start) +
           "\nEnd=" + std::to_string(start + 30) +
           "\nFEATURES:\nfeat:1.0:vend:10\nUSAGE:\nfeat:1.0:vend:10:1:" + user + ":host1:0\n@END\n";
}

const long Jan5 = 1041724800L;  // 2003-01-05T00:00:00Z

}  // namespace

class ShellTest : public E2EFixture {};

TEST_F(ShellTest, NoArgumentsPrintsUsage) {
    RunResult r = runNesk({});
    EXPECT_EQ(r.status, 1);
    // The reason comes first, on a line of its own; the command line is refused before
    // anything is configured or logged.
    EXPECT_EQ(r.err, "nesk: ERROR: Usage: the start and end dates are missing.\n" +
                         std::string(Usage) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(processingLog(), "");
    EXPECT_EQ(neskLog(), "");
}

TEST_F(ShellTest, HelpAndVersionGoToStandardOutput) {
    RunResult help = runNesk({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, Usage);
    EXPECT_EQ(help.err, "");
    RunResult version = runNesk({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("nesk ") + NESK_VERSION + "\n");
    // On a longer command line the word is a usage error: no help text.
    RunResult mixed = runNesk({"--help", "2003-01-05", "2003-01-06"});
    EXPECT_EQ(mixed.out, "");
    EXPECT_EQ(mixed.status, 1);
}

TEST_F(ShellTest, BadDatesFailConfiguration) {
    const std::vector<std::vector<std::string>> cases = {
        {"2003-13-01", "2003-01-05"},
        {"2003-01-05", "2003-02-30"},
        {"2003-02-29", "2003-03-01"},
        {"yesterday", "2003-01-05"},
        {"1969-12-31", "1970-01-02"},
        {"2003-01-05", "2003-00-01"},
    };
    for (const auto& args : cases) {
        std::string label = ::testing::PrintToString(args);
        RunResult r = runNesk(args);
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_THAT(r.err, StartsWith("nesk: FATAL: (23.27.")) << label;
        EXPECT_THAT(r.err, EndsWith("\n" + ConfigureFailure)) << label;
        EXPECT_EQ(processingLog(), "") << label;
    }
    // Date failures are fatal 8 with the time error's detail.
    EXPECT_THAT(neskLog(), HasSubstr("(23.27.08)"));
}

TEST_F(ShellTest, EndBeforeStartRunsNoDay) {
    RunResult r = runNesk({"2003-01-06", "2003-01-05"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nesk: FATAL: (23.27.16) The end date 2003-01-05 lies before the start date "
                     "2003-01-06.\n" + ConfigureFailure);
    EXPECT_EQ(processingLog(), "");
}

TEST_F(ShellTest, DayWalkFollowsTheLocalPeriod) {
    struct Case {
        const char* tz;
        std::vector<std::string> days;
    };
    const Case cases[] = {
        {"UTC0", {"2003-01-05T00:00:00Z"}},
        {"EAST-1", {"2003-01-04T00:00:00Z", "2003-01-05T00:00:00Z"}},
        {"WEST+1", {"2003-01-05T00:00:00Z", "2003-01-06T00:00:00Z"}},
    };
    for (const Case& c : cases) {
        e2e::removeTree(logDir);
        e2e::makeDirs(logDir);
        RunResult r = runNesk({"2003-01-05", "2003-01-05"}, c.tz);
        EXPECT_EQ(r.status, 3) << c.tz << r.err;  // no input file in the period
        std::string expected = "Processing " + c.days.front() + " to ";
        std::vector<std::string> log = e2e::lines(processingLog());
        ASSERT_FALSE(log.empty()) << c.tz;
        EXPECT_THAT(log.front(), StartsWith(expected)) << c.tz;
        std::vector<std::string> days;
        for (const std::string& line : log)
            if (line.compare(0, 6, "Time: ") == 0) days.push_back(line.substr(6));
        EXPECT_EQ(days, c.days) << c.tz;
        EXPECT_EQ(log.back(), "Completed!") << c.tz;
    }
    // A day whose directories are missing counts no files.
    EXPECT_EQ(e2e::lines(processingLog())[2], "Tessalin file(s) for this time: 0");
    EXPECT_EQ(e2e::lines(processingLog())[3], "Zaldor file(s) for this time   : 0");
}

TEST_F(ShellTest, ProcessingLogCountsTheDaysFiles) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in", snapshot("prodA", Jan5 + 600, "anna"));
    writeGzip(pollerDir(2003, 1, 5) + "LMSTAT-b.in.gz", snapshot("prodB", Jan5 + 900, "bob"));
    writeFile(pollerDir(2003, 1, 5) + "other.in", "ignored: does not match LMSTAT-*.in*");
    writeFile(logInputDir(2003, 1, 5) + "server-1.in",
              "Type=zaldor\nTZ=0\nProduct=prodA\nStart=" + std::to_string(Jan5) + "\nDATA:\n@END " +
                  std::to_string(Jan5 + 3600) + "\n");
    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        e2e::lines(processingLog()),
        (std::vector<std::string>{"Processing 2003-01-05T00:00:00Z to 2003-01-06T00:00:00Z",
                                  "Time: 2003-01-05T00:00:00Z", "Tessalin file(s) for this time: 2",
                                  "Zaldor file(s) for this time   : 1", "Completed!"}));
    // The day's temporary files are gone.
    EXPECT_TRUE(e2e::listTree(tempDir).empty()) << ::testing::PrintToString(e2e::listTree(tempDir));
    // The processing log is named after the run's local time and process id.
    std::vector<std::string> names = filesStartingWith(logDir, "NESK-processing-");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("NESK-processing-\\d{8}T\\d{6}-\\d+\\.log")))
        << names[0];
}

TEST_F(ShellTest, ConfigurationSwitchOnlyInFirstPosition) {
    // Without "-c" the file comes from the configuration directory of the settings store.
    std::string elsewhere = root + "/other.conf";
    conf["nesk.log.processing"] = {"Bool", "false"};
    writeConf(conf);
    ConfMap alternative = defaultConf();
    writeFile(elsewhere, confText(alternative));

    RunResult r = runNesk({"-c", elsewhere, "2003-01-05", "2003-01-05"}, "UTC", true);
    EXPECT_EQ(r.status, 3) << r.err;  // no input file
    EXPECT_NE(processingLog(), "");  // the alternative file enables the processing log

    e2e::removeTree(logDir);
    e2e::makeDirs(logDir);
    r = runNesk({"2003-01-05", "2003-01-05", "-c", elsewhere}, "UTC", true);
    EXPECT_EQ(r.status, 1) << r.err;  // "-c" after the dates is a usage error
    EXPECT_EQ(processingLog(), "");
}

TEST_F(ShellTest, UnusableDirectoriesFailConfiguration) {
    // A regular file where a directory should be: nobody can create the directory.
    writeFile(root + "/blocker", "x");
    struct Case {
        const char* key;
        std::string path;  // empty: the key is missing
        const char* complaint;
    };
    const Case cases[] = {
        {"nesk.archive-dir", root + "/blocker/sub/", "Archive directory not accessible.\n"},
        {"Quelto.directories.temp", root + "/blocker/sub/", "Temp directory not accessible.\n"},
        {"nesk.archive-dir", root + "/blocker/", "Archive directory not accessible.\n"},
        {"Quelto.directories.temp", root + "/blocker", "Temp directory not accessible.\n"},
        {"nesk.archive-dir", "", ""},
        {"Quelto.directories.temp", "", ""},
    };
    for (const Case& c : cases) {
        conf = defaultConf();
        if (!c.path.empty())
            conf[c.key] = {"DirName", c.path};
        else
            conf.erase(c.key);
        RunResult r = runNesk({"2003-01-05", "2003-01-05"});
        EXPECT_EQ(r.status, 1) << c.key;
        EXPECT_THAT(r.err, StartsWith("nesk: FATAL: (23.27.")) << c.key;
        EXPECT_THAT(r.err, HasSubstr(c.path.empty() ? c.key : c.path)) << c.key;
        EXPECT_THAT(r.err, EndsWith("\n" + std::string(c.complaint) + ConfigureFailure)) << c.key;
    }
    std::string log = neskLog();
    EXPECT_THAT(log, HasSubstr("(23.27.04)"));
    EXPECT_THAT(log, HasSubstr("(23.27.06)"));

    // A missing temporary directory is created (a missing archive directory never is).
    conf = defaultConf();
    conf["Quelto.directories.temp"] = {"DirName", root + "/new/temp/"};
    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 3) << r.err;  // no input file
    struct stat st;
    EXPECT_EQ(stat((root + "/new/temp").c_str(), &st), 0);
}

TEST_F(ShellTest, EscapingProductNameWritesNothingOutside) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in",
              snapshot("../../escape", Jan5 + 600, "anna") + snapshot("good", Jan5 + 700, "bob"));
    std::vector<std::string> before = e2e::listTree(root);
    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& f : e2e::listTree(root)) {
        EXPECT_EQ(f.find("escape"), std::string::npos) << f;
        bool inside = f.compare(0, 8, "archive/") == 0 || f.compare(0, 4, "log/") == 0 ||
                      f.compare(0, 5, "temp/") == 0 || f.compare(0, 5, "conf/") == 0 ||
                      std::find(before.begin(), before.end(), f) != before.end() || f[0] == '.';
        EXPECT_TRUE(inside) << f;
    }
    struct stat st;
    EXPECT_NE(stat("/tmp/escape.tmp", &st), 0);
    EXPECT_THAT(neskLog(), HasSubstr("(23.27.12)"));
    EXPECT_TRUE(e2e::listTree(tempDir).empty());
}

TEST_F(ShellTest, SignalFinishesTheDayAndStops) {
    // A long period: the signal arrives while days are being walked.
    std::string logPath = logDir;
    RunResult r = runNesk({"1971-01-01", "2037-12-31"}, "UTC", false, [&](pid_t pid) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string log = processingLog();
            if (log.find("Time: 1971-01-0") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.status, 1);
    // The days walked held no input, but the period was not walked to its end: no warning
    // that it has none, only the stop.
    std::vector<std::string> err = e2e::lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(neskLog().find("(23.27.17)"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(err[0], m, std::regex("Stopped by a signal; last day built: (.*)")))
        << err[0];
    // The day named is the last day the processing log shows, and no later day was begun.
    std::vector<std::string> log = e2e::lines(processingLog());
    std::string lastTime;
    for (const std::string& line : log)
        if (line.compare(0, 6, "Time: ") == 0) lastTime = line.substr(6);
    EXPECT_EQ(m[1].str(), lastTime);
    EXPECT_NE(log.back(), "Completed!");
    EXPECT_TRUE(e2e::listTree(tempDir).empty());
}
