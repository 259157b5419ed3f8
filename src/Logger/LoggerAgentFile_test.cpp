/*
 * Drives the file log agent against real files in a temporary directory and compares the lines on
 * disk, the values in the settings store and the agent's getters. Two subclasses replace the
 * agent's clock, so that opening times, rotated names and rotation limits can be written down as
 * fixed values. The agent's settings are static and the store is process-wide, so the fixture sets
 * them anew before a test body runs and puts the store and time zone back afterwards. Test bodies
 * prepare the store and the file first, then call setFile, and then write, because the file is
 * opened and its stored opening time read only with the first line.
 */
#include "Logger/LoggerAgentFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Config/SystemInfo.h"
#include "File/FileUtils.h"

using namespace Quelto;

namespace {

const long March7Noon = 1078660800L;  // 2004-03-07T12:00:00Z
const long MB = 1048576L;

// An agent whose clock the test sets.
class ClockedAgent : public LoggerAgentFile {
  public:
    long now = March7Noon;

  protected:
    DateTime currentTime() const override { return DateTime(now); }
};

// An agent whose clock, once armed, logs a line itself, as a logger called from inside the
// agent's own work would.
class ReentrantAgent : public LoggerAgentFile {
  public:
    mutable bool armed = false;
    mutable int nestedCalls = 0;
    mutable bool nestedResult = true;

  protected:
    // The flag is cleared before the nested write: that call may read the clock too, and a flag
    // still set would make it recurse without end. The members are mutable and this is cast
    // because the clock is a const method, while write is not.
    DateTime currentTime() const override {
        if (armed) {
            armed = false;
            ++nestedCalls;
            nestedResult = const_cast<ReentrantAgent*>(this)->write("nested");
        }
        return DateTime(March7Noon);
    }
};

// A path that cannot be opened gives an empty vector, so a missing file and an empty one look
// alike here. The line ends are stripped, and a blank line shows up as "".
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// A fresh directory and settings store, UTC as the local zone, and the class-wide
// settings of the agent at their starting values.
class AgentFile : public ::testing::Test {
  protected:
    // The store path is switched before the cache is cleared, so that later lookups go to the new
    // file and not to values cached from the old one. The zone is UTC because rotated names and
    // rotation times use local time; without it the expected names would depend on the host.
    void SetUp() override {
        char pattern[] = "/tmp/nesk-logagent-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        log = dir + "/nesk.log";
        savedStore = ConfigFile;
        ConfigFile = dir + "/quelto.conf";
        SystemInfo::clearCache();
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        if (tz) savedTz = tz;
        setenv("TZ", "UTC", 1);
        tzset();

        LoggerAgentFile::setAppName("test");
        // The tests read the file while the agent still has it open, so each line has to be on
        // disk when write returns.
        LoggerAgentFile::setFlushRate(1);
        LoggerAgentFile::Buffered = 0;
        LoggerAgentFile::setRotationScheme(ROTATE_NONE);
        LoggerAgentFile::setRotation(TimeSpan());
        LoggerAgentFile::allowFileMessages();
        LoggerAgentFile::stdErrLogging(false);
        LoggerAgentFile::resetInitRotation();
    }
    void TearDown() override {
        ConfigFile = savedStore;
        SystemInfo::clearCache();
        if (hadTz) {
            setenv("TZ", savedTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Opening for append creates a missing file but leaves an existing one as it is; truncate then
    // sets the exact size, cutting a longer file and filling a shorter one with zero bytes. The
    // ASSERT leaves only this helper on failure, not the calling test.
    void makeFile(const std::string& path, long size) {
        { std::ofstream out(path, std::ios::app); }
        ASSERT_EQ(truncate(path.c_str(), size), 0);
    }
    std::string stored(const std::string& key) {
        // The marker differs from an empty value, so a key that was not found can be told from one
        // stored as "".
        std::string value = "<missing>";
        SystemInfo::getSystemInfo(key, value);
        return value;
    }

    std::string dir, log, savedStore, savedTz;
    bool hadTz = false;
};

}  // namespace

TEST_F(AgentFile, FirstLineOpensAnnouncesAndStoresTheOpeningTime) {
    {
        ClockedAgent agent;
        ASSERT_TRUE(agent.setFile(log));
        EXPECT_EQ(agent.getTarget(), "file:///" + log);
        EXPECT_FALSE(agent.isOpen());
        EXPECT_TRUE(agent.write("line one"));
        EXPECT_TRUE(agent.isOpen());
        EXPECT_EQ(readLines(log), (std::vector<std::string>{
                                      "", "Opened log file \"nesk.log\". Time: 2004-03-07T12:00:00",
                                      "", "line one"}));
        EXPECT_EQ(stored("testLogOpened"), "20040307T120000Z");
    }
    std::vector<std::string> lines = readLines(log);
    // Four lines were there before; closing adds a blank line, the announcement at index 5 and
    // another blank line. Only the text around the time is compared, because in the base class
    // destructor a virtual call no longer reaches the fixed clock of ClockedAgent.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5].rfind("Closing log file \"nesk.log\". Time: ", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find(". Reason: Quitting Logger Agent."), std::string::npos);

    // A restart that finds the file keeps its first opening time.
    ClockedAgent later;
    // The second agent starts at 14:00, yet must report 12:00, the time the first one stored.
    later.now = March7Noon + 7200;
    later.setFile(log);
    EXPECT_TRUE(later.write("line two"));
    EXPECT_EQ(later.getOpenTime().getInternalTime(), March7Noon);
    EXPECT_EQ(stored("testLogOpened"), "20040307T120000Z");
    EXPECT_EQ(readLines(log).back(), "line two");
}

TEST_F(AgentFile, WithoutFileMessagesOnlyTheLinesHandedInAreWritten) {
    LoggerAgentFile::disallowFileMessages();
    LoggerAgentFile::setRotationScheme(ROTATE_SIZE);
    {
        ClockedAgent agent;
        agent.setFile(log);
        LoggerAgentFile::setRotation(0UL);  // rotates before every line but the first
        EXPECT_TRUE(agent.write("a"));
        EXPECT_TRUE(agent.write("b"));
        agent.setFile(dir + "/other.log");
        EXPECT_TRUE(agent.write("c"));
    }
    // "a" went into the rotated file when "b" was written, so the log holds "b" alone. The exact
    // comparison also proves that closing, moving and rotating left no announcement.
    EXPECT_EQ(readLines(log), std::vector<std::string>{"b"});
    EXPECT_EQ(readLines(dir + "/other.log"), std::vector<std::string>{"c"});
}

TEST_F(AgentFile, ErrorLinesAreEchoedOnStandardErrorWhenAllowed) {
    LoggerAgentFile::disallowFileMessages();
    ClockedAgent agent;
    agent.setFile(log);
    LoggerAgentFile::stdErrLogging();
    testing::internal::CaptureStderr();
    agent.write("NOTICE   x");
    agent.write("FATAL    y");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FATAL    y\n");
    LoggerAgentFile::stdErrLogging(false);
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"NOTICE   x", "FATAL    y"}));
}

TEST_F(AgentFile, TimeRotationAtLocalMidnightMovesTheOldLogAside) {
    SystemInfo::setSystemInfo("testLogCounter", std::string("4"));
    LoggerAgentFile::setRotationScheme(ROTATE_TIME);
    LoggerAgentFile::setRotation(TimeSpan(1, 0, 0, 0));
    ClockedAgent agent;
    // With a span of one day the next limit is the coming midnight, one hour after opening, and
    // not 24 hours after it. The log opened at 23:00 is thus due at noon plus 12 hours.
    agent.now = March7Noon + 11 * 3600;  // 23:00
    agent.setFile(log);
    ASSERT_TRUE(agent.write("before"));
    EXPECT_EQ(agent.getNextRotation().getInternalTime(), March7Noon + 12 * 3600);

    // One second before and one second after the limit: 23:59:59 stays in the old file, 00:00:01
    // rotates before the line is written, so "after" belongs to the new file.
    agent.now = March7Noon + 12 * 3600 - 1;
    ASSERT_TRUE(agent.write("still before"));
    agent.now = March7Noon + 12 * 3600 + 1;
    ASSERT_TRUE(agent.write("after"));

    // The name carries the time the log was opened, 23:00, not the time of the rotation, and the
    // counter as it stood before the rotation raised it to 5.
    const std::string rotated = dir + "/nesk_20040307T230000_4.log";
    std::vector<std::string> old = readLines(rotated);
    EXPECT_TRUE(contains(old, "before"));
    EXPECT_TRUE(contains(old, "still before"));
    EXPECT_FALSE(contains(old, "after"));
    EXPECT_TRUE(
        contains(old, "Rotate condition(s): Time 2004-03-08T00:00:00 <= 2004-03-08T00:00:01"));
    EXPECT_TRUE(contains(old, "Rotation process started..."));
    EXPECT_TRUE(contains(old, "Renaming file from \"" + log + "\" to \"" + rotated + "\"."));

    // After a rotation the new file starts directly with the "continued" line, without the
    // "Opened" announcement and its blank lines.
    EXPECT_EQ(readLines(log), (std::vector<std::string>{
                                  "Log continued from \"nesk_20040307T230000_4.log\".", "after"}));
    EXPECT_EQ(stored("testLogCounter"), "5");
    // Noon on March 7 plus 36 hours is midnight on March 9, the next multiple after the limit just
    // passed.
    EXPECT_EQ(agent.getNextRotation().getInternalTime(), March7Noon + 36 * 3600);
}

TEST_F(AgentFile, SizeRotationStartsAtTheThresholdAndBacksOffAfterAFailedRename) {
    // The opening time is stored beforehand because the log already exists when the agent first
    // opens it; the rotated names below are built from this value.
    SystemInfo::setSystemInfo("testLogOpened", std::string("20040307T120000Z"));
    SystemInfo::setSystemInfo("testLogCounter", std::string("7"));
    LoggerAgentFile::setRotationScheme(ROTATE_SIZE);
    makeFile(log, 10 * MB - 1);  // 9 whole megabytes
    ClockedAgent agent;
    agent.setFile(log);
    ASSERT_TRUE(agent.write("small"));
    EXPECT_FALSE(FileUtils::exists(dir + "/nesk_20040307T120000_7.log"));

    // The first rotated name is taken by a directory that cannot be replaced.
    const std::string blocked = dir + "/nesk_20040307T120000_7.log";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    makeFile(blocked + "/keep", 1);
    // The line "small" took the file past ten megabytes; this cuts it back to exactly 10, the
    // lowest size that meets the limit.
    makeFile(log, 10 * MB);
    ASSERT_TRUE(agent.write("at ten"));
    // The failed rename raises the factor from 1 to 1.25, so the limit becomes 10 * 1.25 = 12.5
    // megabytes. The counter moves on to 8 all the same, which gives the next attempt a name that
    // is not taken.
    EXPECT_FLOAT_EQ(agent.getSizeFactor(), 1.25f);
    std::vector<std::string> lines = readLines(log);
    EXPECT_TRUE(contains(lines, "Rotate condition: Size10 >= 10"));
    EXPECT_TRUE(contains(lines, "Log file rotation error."));
    EXPECT_EQ(lines.back(), "at ten");
    EXPECT_EQ(stored("testLogCounter"), "8");

    // 12 is below 12.5 and must not rotate; 13 is above it and does. The successful rename then
    // puts the factor back to 1.
    makeFile(log, 12 * MB);
    ASSERT_TRUE(agent.write("at twelve"));
    EXPECT_FALSE(FileUtils::exists(dir + "/nesk_20040307T120000_8.log"));

    makeFile(log, 13 * MB);
    ASSERT_TRUE(agent.write("at thirteen"));
    EXPECT_FLOAT_EQ(agent.getSizeFactor(), 1.0f);
    lines = readLines(dir + "/nesk_20040307T120000_8.log");
    EXPECT_TRUE(contains(lines, "Rotate condition: Size13 >= 12.5"));
    EXPECT_EQ(readLines(log).back(), "at thirteen");
}

TEST_F(AgentFile, InitRotationMovesALogFoundAtStartUpAndAnEmptyCounterCountsAsZero) {
    SystemInfo::setSystemInfo("testLogOpened", std::string("20040307T120000Z"));
    // An empty counter stays empty in the file name, which therefore ends in "_.log", but counts
    // as 0 when raised, so that 1 is stored.
    SystemInfo::setSystemInfo("testLogCounter", std::string(""));
    LoggerAgentFile::setRotationScheme(ROTATE_INIT);
    { std::ofstream(log) << "yesterday\n"; }
    ClockedAgent agent;
    // The clock is a day past the stored opening time, so the rotated name shows whether the
    // stored time or the current one was used.
    agent.now = March7Noon + 86400;
    agent.setFile(log);
    ASSERT_TRUE(agent.write("today"));
    const std::string rotated = dir + "/nesk_20040307T120000_.log";
    std::vector<std::string> old = readLines(rotated);
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(old.front(), "yesterday");
    EXPECT_TRUE(contains(old, "Rotate condition(s): Init"));
    EXPECT_EQ(stored("testLogCounter"), "1");
    std::vector<std::string> now = readLines(log);
    EXPECT_FALSE(contains(now, "yesterday"));
    EXPECT_EQ(now.back(), "today");

    // Only the first line after start-up rotates.
    ASSERT_TRUE(agent.write("later"));
    EXPECT_FALSE(FileUtils::exists(dir + "/nesk_20040307T120000_1.log"));
}

TEST_F(AgentFile, SetFileMovesTheLogWithBothAnnouncements) {
    ClockedAgent agent;
    const std::string other = dir + "/moved.log";
    agent.setFile(log);
    ASSERT_TRUE(agent.write("first"));
    ASSERT_TRUE(agent.setFile(other));
    ASSERT_TRUE(agent.setFile(other));  // the same name again changes nothing
    ASSERT_TRUE(agent.write("second"));

    std::vector<std::string> old = readLines(log);
    ASSERT_GE(old.size(), 2u);
    // The announcement is followed by a blank line, which makes it the last but one.
    EXPECT_EQ(old[old.size() - 2],
              "Closing log file \"nesk.log\". Time: 2004-03-07T12:00:00. Reason: Log file "
              "moved to \"" +
                  other + "\"..");  // the reason ends with its own "."
    // Comparing the whole file also covers the repeated setFile: a second close or open would have
    // left further lines here.
    EXPECT_EQ(readLines(other), (std::vector<std::string>{
                                    "", "Opened log file \"moved.log\". Time: 2004-03-07T12:00:00",
                                    "", "Log continued from \"" + log + "\".", "", "second"}));
}

TEST_F(AgentFile, AnUnwritableLocationMakesWriteFailAndLaterLinesStillTry) {
    makeFile(dir + "/plain", 0);
    // The first path lacks its directories, the second uses a plain file as a directory. setFile
    // still succeeds for both, since nothing is opened before the first line.
    for (const std::string& bad : {dir + "/missing/sub/nesk.log", dir + "/plain/nesk.log"}) {
        ClockedAgent agent;
        ASSERT_TRUE(agent.setFile(bad));
        EXPECT_FALSE(agent.write("lost"));
        EXPECT_FALSE(agent.write("lost again"));
        EXPECT_FALSE(agent.isOpen());
    }
    LoggerAgentFile none;
    EXPECT_FALSE(none.write("no file at all"));
}

TEST_F(AgentFile, ALineLoggedFromInsideTheAgentsOwnWorkIsDroppedNotAwaited) {
    LoggerAgentFile::disallowFileMessages();
    LoggerAgentFile::setRotationScheme(ROTATE_SIZE);
    ReentrantAgent agent;
    agent.setFile(log);
    ASSERT_TRUE(agent.write("first"));
    // The next line checks the rotation conditions, which read the clock.
    agent.armed = true;
    ASSERT_TRUE(agent.write("second"));
    EXPECT_EQ(agent.nestedCalls, 1);
    EXPECT_FALSE(agent.nestedResult);
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"first", "second"}));
}
