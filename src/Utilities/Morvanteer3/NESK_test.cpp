// Configuration of the builder read in-process: keys, value words, defaults, the period
// and the strict command-line dates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Config/SystemInfo.h"
#include "Exception/TimeException.h"
#include "File/TestTempDir.h"
#include "Logger/LoggerUnit.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::DateTime;
using Quelto::DateT;
using Quelto::NESK;
using Quelto::TimeException;

namespace {

const long Jan4 = 1041638400L;  // 2003-01-04T00:00:00Z
const long Day = 86400;

// Fixture that gives each test its own directory under /tmp to hold its configuration and log. TZ,
// the SystemInfo cache and the debug level are process-wide, so TearDown resets them for whatever
// test runs next.
class NESKConfigure : public ::testing::Test {
  protected:
    std::string dir;
    std::string oldTZ;
    bool hadTZ = false;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/nesk_conf_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        mkdir((dir + "/archive").c_str(), 0755);  // the archive directory is never created
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // before anything reads it.
        std::ofstream(dir + "/quelto.conf") << "StartupLogDir:string=" << dir << "/\n";
        setenv("QUELTO_CONF", (dir + "/quelto.conf").c_str(), 1);
        Quelto::SystemInfo::clearCache();
        // An unset TZ and an empty one mean different things, hence the flag; the text is copied
        // because a later setenv can invalidate the pointer from getenv.
        const char* tz = getenv("TZ");
        hadTZ = tz != nullptr;
        if (hadTZ) oldTZ = tz;
    }

    void TearDown() override {
        if (hadTZ)
            setenv("TZ", oldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        Quelto::SystemInfo::clearCache();
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // nesk.conf with the directories and `corrections` as the body of nesk.corrections.
    std::string writeConf(const std::string& extraNesk) {
        std::string path = dir + "/nesk.conf";
        std::ofstream f(path);
        f << "nesk () = \"\" {\n"
          << "  archive-dir (DirName) = \"" << dir << "/archive/\" {}\n"
          << extraNesk << "}\n"
          << "Quelto () = \"\" { directories () = \"\" {\n"
          << "  temp (DirName) = \"" << dir << "/temp/\" {}\n"
          << "  log (DirName) = \"" << dir << "/\" {}\n"
          << "  conf (DirName) = \"" << NESK_SOURCE_DIR << "/etc/\" {}\n"
          << "} }\n";
        return path;
    }

    // Plays a command line: the program name, -c with a freshly written conf, then the dates. The
    // zone is in force before the NESK is built and configured, since the period it works out
    // depends on it.
    std::unique_ptr<NESK> configured(const std::string& extraNesk, std::vector<std::string> dates,
                                     const char* tz = "UTC0") {
        setenv("TZ", tz, 1);
        tzset();
        DateTime().resetTimeZone();  // no zone given explicitly by an earlier test
        std::vector<std::string> words = {"nesk", "-c", writeConf(extraNesk)};
        words.insert(words.end(), dates.begin(), dates.end());
        // The pointers are taken after the last insert: growing words later could move the strings
        // and leave argv dangling.
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        std::unique_ptr<NESK> nesk(new NESK(static_cast<int>(argv.size()), argv.data()));
        // ASSERT macros need a function returning void, so a failed configure() is only recorded
        // here and the test goes on with the object.
        EXPECT_TRUE(nesk->configure()) << extraNesk;
        return nesk;
    }
};

}  // namespace

TEST_F(NESKConfigure, DefaultsWhenKeysAreMissing) {
    std::unique_ptr<NESK> n = configured("", {"2003-01-05", "2003-01-05", "spare"});
    EXPECT_EQ(n->settings().archiveDir, dir + "/archive/");
    EXPECT_EQ(n->settings().tempDir, dir + "/temp/");
    EXPECT_TRUE(n->settings().compress);
    EXPECT_FALSE(n->settings().logProcessing);
    EXPECT_FALSE(n->settings().forceLowerUser);
    EXPECT_FALSE(n->settings().forceLowerHost);
    EXPECT_TRUE(n->settings().ignorePollerCollisions.empty());
    EXPECT_EQ(n->settings().missingOutMode, Quelto::MissingOutMode::MEDIAN);
    EXPECT_EQ(n->settings().countZeroMode, Quelto::CountZeroMode::LEAVE);
    EXPECT_EQ(n->settings().maxPollTime, 600);
    // The switch and the two dates are consumed; what follows stays unused.
    ASSERT_EQ(n->unusedArguments().size(), 1u);
    EXPECT_EQ(n->unusedArguments().front().value, "spare");
}

TEST_F(NESKConfigure, KeysAndValueWords) {
    struct Case {
        std::string corrections;  // objects inside nesk.corrections
        int missingOut;
        int countZero;
        int maxPoll;
        std::set<std::string> ignore;
    };
    // The numbers are enum values: rows without missing-out expect the default 1, rows without
    // count-zero-as-one expect 0. Value words match whatever their case or surrounding blanks, so
    // " Min " gives 2, and the list "a,B" is split at the comma and lower-cased. A max-poll-time
    // of 0 counts as given and does not fall back to 600.
    const std::vector<Case> cases = {
        {"missing-out (String) = \"IGNORE\" {}", 3, 0, 600, {}},
        {"missing-out (String) = \" Min \" {}", 2, 0, 600, {}},
        {"missing-out (String) = \"max\" {}", 0, 0, 600, {}},
        {"missing-out (String) = \"average\" {}", 1, 0, 600, {}},
        {"missing-out (String) = \"none\" {} count-zero-as-one (String) = \"Count-All\" {}",
         3,
         2,
         600,
         {}},
        {"count-zero-as-one (String) = \"count-one\" {} max-poll-time (Integer) = \"0\" {}",
         1,
         1,
         0,
         {}},
        {"ignore-pollercollisions (String) = \"a,B\" {}", 1, 0, 600, {"a", "b"}},
        {"ignore-pollercollisions (String) = \" All \" {}", 1, 0, 600, {"all"}},
        // A key of the wrong type is not read.
        {"max-poll-time (String) = \"5\" {}", 1, 0, 600, {}},
    };
    for (const Case& c : cases) {
        // The objects added to every case move two more keys off their defaults; forceLowerHost
        // staying false shows that username-forcelower does not reach it.
        std::unique_ptr<NESK> n = configured(
            "corrections () = \"\" { " + c.corrections +
                " }\n"
                "case-sensitivity () = \"\" { username-forcelower (Bool) = \"true\" {} }\n"
                "build () = \"\" { compress (Bool) = \"false\" {} }\n",
            {"2003-01-05", "2003-01-05"});
        EXPECT_EQ(static_cast<int>(n->settings().missingOutMode), c.missingOut) << c.corrections;
        EXPECT_EQ(static_cast<int>(n->settings().countZeroMode), c.countZero) << c.corrections;
        EXPECT_EQ(n->settings().maxPollTime, c.maxPoll) << c.corrections;
        EXPECT_EQ(n->settings().ignorePollerCollisions, c.ignore) << c.corrections;
        EXPECT_TRUE(n->settings().forceLowerUser);
        EXPECT_FALSE(n->settings().forceLowerHost);
        EXPECT_FALSE(n->settings().compress);
    }
}

TEST_F(NESKConfigure, PeriodIsAlignedToWholeGmtDays) {
    struct Case {
        const char* tz;
        long start, startGmt, end, endGmt;
    };
    const long jan5 = Jan4 + Day;
    // POSIX zone strings count west as positive, so EAST-1 is an hour ahead of GMT. There 5
    // January begins at 23:00 GMT on the 4th, and startGmt goes down to Jan4; the end, the
    // midnight after the last day, is 23:00 GMT on the 5th, and endGmt goes up to jan5 + Day. With
    // WEST+1 the end is 01:00 GMT on the 6th, which goes up to jan5 + 2 * Day.
    const Case cases[] = {
        {"UTC0", jan5, jan5, jan5 + Day, jan5 + Day},
        {"EAST-1", jan5 - 3600, Jan4, jan5 + Day - 3600, jan5 + Day},
        {"WEST+1", jan5 + 3600, jan5, jan5 + Day + 3600, jan5 + 2 * Day},
    };
    for (const Case& c : cases) {
        std::unique_ptr<NESK> n = configured("", {"2003-01-05", "2003-01-05"}, c.tz);
        EXPECT_EQ(n->settings().periodStart.getInternalTime(), c.start) << c.tz;
        EXPECT_EQ(n->settings().periodStartGmt.getInternalTime(), c.startGmt) << c.tz;
        EXPECT_EQ(n->settings().periodEnd.getInternalTime(), c.end) << c.tz;
        EXPECT_EQ(n->settings().periodEndGmt.getInternalTime(), c.endGmt) << c.tz;
    }
}

// A run stopped by a signal before it walked the whole period has not shown that the period
// has no input: no warning 17, and no "no input" status.
TEST_F(NESKConfigure, StoppedRunDoesNotClaimNoInput) {
    for (int quit : {1, 0}) {
        std::unique_ptr<NESK> n = configured("", {"2003-01-05", "2003-01-06"});
        // quit is static and outlives the object, so it is set just before run() and cleared right
        // after; a leftover 1 would carry over into later runs.
        NESK::quit = quit;
        n->run();
        NESK::quit = 0;
        const std::string log = Quelto::testutil::readFile(dir + "/NESK.log");
        EXPECT_EQ(n->interrupted(), quit == 1);
        EXPECT_EQ(n->noInput(), quit == 0) << quit;
        EXPECT_EQ(log.find("(23.27.17)") != std::string::npos, quit == 0) << log;
        // Both passes share one directory: without the removal, a warning logged by one pass could
        // be found by the next.
        std::remove((dir + "/NESK.log").c_str());
    }
}

TEST(NESKDates, CommandLineDatesAreCheckedStrictly) {
    struct Case {
        const char* text;
        int code;  // 0: accepted
    };
    // The code tells which part was refused: 2004-02-29 passes as a leap day, while 2003-02-29
    // fails on the day. The upper limit falls inside a year: 2038-01-15 passes and the next day
    // gives TM_YEAR, although a signed 32-bit time reaches 19 January.
    const Case cases[] = {
        {"2003-01-05", 0},
        {"20030105", 0},
        {"2004-02-29", 0},
        {"2003-12-31", 0},
        {"2003-13-01", TimeException::TM_MONTH},
        {"2003-00-10", TimeException::TM_MONTH},
        {"2003-02-29", TimeException::TM_DAY},
        {"2003-02-30", TimeException::TM_DAY},
        {"2003-04-31", TimeException::TM_DAY},
        {"2003-01-00", TimeException::TM_DAY},
        {"1969-12-31", TimeException::TM_YEAR},
        {"2040-01-01", TimeException::TM_YEAR},
        {"2038-01-15", 0},
        {"2038-01-16", TimeException::TM_YEAR},
        {"2038-01-20", TimeException::TM_YEAR},  // past the time range itself
        {"yesterday", TimeException::TM_INPUT},
        {"200", TimeException::TM_INPUT},
    };
    for (const Case& c : cases) {
        // Stays 0 unless parseDateStrict throws, which makes 0 the mark of an accepted date.
        int code = 0;
        try {
            DateT d = Quelto::NESK::parseDateStrict(c.text);
            EXPECT_GE(d.month, 1);
        } catch (const TimeException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(code, c.code) << c.text;
    }
    DateT d = Quelto::NESK::parseDateStrict("2004-03-07");
    EXPECT_EQ(d.year, 2004);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 7);
}
