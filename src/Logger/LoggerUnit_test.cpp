/*
 * Runs the logging chain end to end in a temporary directory and checks the text that arrives in
 * the log file or on standard error. The LogChain fixture redirects the settings store, the zone
 * and the process-wide filters and fills params; a test then calls LoggerSetup::setupLogger, which
 * supplies params.unit, writes through that unit and reads the result with readLines. Filters, ID,
 * rotation and catalogue pointer are static, so both SetUp and TearDown set them to keep tests
 * independent of their order. Many checks skip 29 columns: nine for the severity word, nineteen
 * for the time stamp and one blank.
 */
#include "Logger/LoggerUnit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Config/ConfReader.h"
#include "Config/SystemInfo.h"
#include "Logger/ConfLogger.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerAgentFile.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerParams.h"
#include "Logger/LoggerSetup.h"

using namespace Quelto;

namespace {

// A file that does not exist yet yields no lines rather than an error, so a test can count the
// lines before the first record is written.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The builder's logging chain on a fresh directory and settings store, with the shipped
// catalogue, UTC as the local zone and every process-wide logging setting restored after.
class LogChain : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/nesk-logchain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        savedStore = ConfigFile;
        // The store has to change before the cache is cleared, so that settings cached from the
        // earlier store are not served to the test.
        ConfigFile = dir + "quelto.conf";
        SystemInfo::clearCache();
        const char* tz = std::getenv("TZ");
        // Kept apart from savedTz so that TearDown can tell a TZ that was unset from one that was
        // set to an empty text.
        hadTz = tz != nullptr;
        if (tz) savedTz = tz;
        setenv("TZ", "UTC", 1);
        // DateTime calls tzset only once per process, so a changed TZ needs this explicit call to
        // take effect.
        tzset();

        // With these two filters every numbered message passes and no debug line does. The unit's
        // own creation line at debug level 1 is therefore not written by setupLogger, and a test
        // can count its records from zero.
        LoggerUnit::setGlobalLogSeverity(LOG_NOTICE);
        LoggerUnit::setGlobalDebugLevel(0);
        LoggerUnit::setGlobalTimeStamp(TS_NOT_SET);
        LoggerCentre::setID("");
        LoggerCentre::logThreadID(false);
        LoggerAgentFile::setRotationScheme(ROTATE_NONE);
        LoggerAgentFile::setRotation(TimeSpan());
        LoggerAgentFile::disallowFileMessages();
        ASSERT_TRUE(catalogue.loadMessages(NESK_SOURCE_DIR "/etc", "all").ok);
        LogMessenger::setLogMessages(catalogue);

        params.logDir = dir;
        params.logFile = "NESK.log";
        params.application = APP_NESK;
        params.module = MOD_NESK;
        log = dir + "NESK.log";
    }
    void TearDown() override {
        // Comes first because a unit being destroyed logs at debug level 1, and the log directory
        // still exists at this point.
        params = LoggerParams();
        // The catalogue is a member of this fixture, so the process-wide pointer is cleared before
        // the fixture goes away.
        LogMessenger::Messages = nullptr;
        LoggerUnit::setGlobalLogSeverity(LOG_NOTICE);
        LoggerUnit::setGlobalDebugLevel(0);
        LoggerUnit::setGlobalTimeStamp(TS_NOT_SET);
        LoggerCentre::setID("");
        LoggerCentre::logThreadID(false);
        LoggerAgentFile::setRotationScheme(ROTATE_NONE);
        LoggerAgentFile::allowFileMessages();
        ConfigFile = savedStore;
        SystemInfo::clearCache();
        if (hadTz) {
            setenv("TZ", savedTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Makes the C library take up the restored TZ for the tests that follow.
        tzset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Reads a configuration text into a reader attached to params.
    void configure(const std::string& text) {
        const std::string file = dir + "nesk.conf";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before buildDOM reads it.
        std::ofstream(file) << text;
        // A new reader for each call, so a key absent from this text counts as missing instead of
        // keeping its value from an earlier text.
        params.conf = SmartPointer<ConfReader>(new ConfReader(std::make_shared<ConfLogger>(params.centre)));
        params.conf->buildDOM(file);
    }

    LogCommons catalogue;
    LoggerParams params;
    std::string dir, log, savedStore, savedTz;
    bool hadTz = false;
};

}  // namespace

TEST_F(LogChain, AMessageReachesTheFileInItsLongForm) {
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    // The record gets its time stamp somewhere between the two clock readings, so each second from
    // before to after is an acceptable stamp. If the clock ticks once in between, two candidates
    // are tried.
    const long before = DateTime().getInternalTime();
    ASSERT_TRUE(params.unit->error(5, Param() << "41.5"));
    const long after = DateTime().getInternalTime();

    std::vector<std::string> lines = readLines(log);
    ASSERT_EQ(lines.size(), 1u);
    bool matched = false;
    for (long t = before; t <= after; ++t) {
        // The severity word is padded to nine columns. The last number in the brackets is the
        // message number with two digits, here 05, and the parameter fills the catalogue text.
        matched =
            matched || lines[0] == "ERROR    " + DateTime(t).toString(false, false, false) +
                                       " (23.27.05) The message catalogue could not be loaded "
                                       "(error 41.5).";
    }
    EXPECT_TRUE(matched) << lines[0];
}

// Each case sets both filters, makes one call and compares the line count. The call must return
// true even when nothing is written, as filtering is no failure. LOG_NONE with level 1 still
// writes debug(1), because the severity filter does not touch debug lines; LOG_FATAL with level 5
// drops an error, because the debug level does not touch messages.
TEST_F(LogChain, SeverityAndDebugFiltersDecideWhatIsWritten) {
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    const LoggerUnit& unit = *params.unit;
    struct Case {
        LogSeverityT severity;
        int level;
        int what;  // 0 warning, 1 error, 2 debug(4), 3 debug(3), 4 debug(1)
        bool written;
    } cases[] = {
        {LOG_ERROR, 0, 0, false},  {LOG_ERROR, 0, 1, true},   {LOG_NONE, 0, 1, false},
        {LOG_NONE, 1, 4, true},    {LOG_NOTICE, 3, 2, false}, {LOG_NOTICE, 3, 3, true},
        {LOG_NOTICE, 0, 4, false}, {LOG_FATAL, 5, 1, false},
    };
    for (const Case& c : cases) {
        LoggerUnit::setGlobalLogSeverity(c.severity);
        LoggerUnit::setGlobalDebugLevel(c.level);
        // All cases append to the same file, so the count is taken afresh for each of them.
        const size_t lines = readLines(log).size();
        bool result = false;
        switch (c.what) {
            case 0:
                result = unit.warning(7);
                break;
            case 1:
                result = unit.error(7);
                break;
            case 2:
                result = unit.debug(4, "four");
                break;
            case 3:
                result = unit.debug(3, std::string("three %i"), Param() << 3);
                break;
            case 4:
                result = unit.debug(1, "one");
                break;
        }
        EXPECT_TRUE(result) << c.severity << " " << c.level << " " << c.what;
        EXPECT_EQ(readLines(log).size(), lines + (c.written ? 1 : 0))
            << c.severity << " " << c.level << " " << c.what;
    }
    std::vector<std::string> lines = readLines(log);
    // Stops the test here if nothing was written, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // The last case that writes is debug(3) under level 3; the two after it are filtered. Its "%i"
    // has been replaced by the parameter.
    EXPECT_EQ(lines.back().substr(29), "(23.27)    three 3");
    EXPECT_EQ(lines.back().substr(0, 9), "debug-3  ");
}

TEST_F(LogChain, UnknownMessagesKeepTheirParametersAndDebugLinesGetTheirPrefix) {
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    // Raised only after the set-up, so the unit's creation line is not among the four lines
    // expected below.
    LoggerUnit::setGlobalDebugLevel(1);
    params.unit->warning(99, Param() << "x" << 3);
    // The ID is still set when the notice is logged, but only the debug line carries it as a
    // prefix.
    LoggerCentre::setID("job");
    params.unit->debug(1, "with id");
    params.unit->notice(1);
    LoggerCentre::setID("");
    LoggerCentre::logThreadID(true);
    params.unit->debug(1, "with thread");

    std::vector<std::string> lines = readLines(log);
    ASSERT_EQ(lines.size(), 4u);
    // A number the catalogue lacks does not lose its parameters: they follow the substitute text
    // in order, each with two blanks after it.
    EXPECT_EQ(lines[0].substr(29), "(23.27.99) (Message not found.) Parameters: x  3  ");
    EXPECT_EQ(lines[1].substr(29), "(23.27)    job.: with id");
    EXPECT_EQ(lines[2].substr(29), "(23.27.01) Archive build started.");
    EXPECT_EQ(lines[3].substr(29), "(23.27)    0: with thread");
}

TEST_F(LogChain, CompiledInTextsServeUntilACatalogueOverridesThem) {
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    // Without a catalogue the message must come from the text compiled into the program.
    LogMessenger::Messages = nullptr;  // as before the configuration has named a catalogue
    params.unit->error(3, Param() << "cannot open \"x\"");
    // A site's catalogue wins over the compiled-in text; keys it lacks keep theirs.
    LogCommons site;
    // In a catalogue text a "//" line is skipped, and an entry is the message number, a colon and
    // the text.
    site.addMessages(MOD_NESK, "// translated\n3 : Dateizugriff gescheitert: %s\n");
    LogMessenger::setLogMessages(site);
    params.unit->error(3, Param() << "y");
    // The site's catalogue has only number 3, so number 6 falls back to the compiled-in text.
    params.unit->fatal(6, Param() << "/nowhere/");

    std::vector<std::string> lines = readLines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(29), "(23.27.03) File access failed: cannot open \"x\"");
    EXPECT_EQ(lines[1].substr(29), "(23.27.03) Dateizugriff gescheitert: y");
    EXPECT_EQ(lines[2].substr(29),
              "(23.27.06) Directory \"/nowhere/\" does not exist and cannot be created or "
              "accessed.");
}

// Echoing applies to errors and fatals: the notice and the warning below must not show up in the
// captured text.
TEST_F(LogChain, ErrorsAndFatalsAreEchoedAsOneLineOnStandardError) {
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    LogMessenger::echoErrors("nesk");
    testing::internal::CaptureStderr();
    params.unit->notice(1);
    params.unit->warning(3, Param() << "w");
    params.unit->error(3, Param() << "e");
    params.unit->fatal(4, Param() << "nesk.archive-dir");
    // An exception's trail joins the line; a flood of one message is cut short.
    params.unit->error(3, Param() << "File: Unable to read.\n  >  (/a/b.in.gz)\n  >  FileGZ.(355)");
    for (int i = 0; i < LogMessenger::EchoLimit + 5; ++i) params.unit->error(3, Param() << "again");
    std::string err = testing::internal::GetCapturedStderr();
    LogMessenger::echoErrors("");
    std::vector<std::string> lines;
    std::stringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Number 3 is logged EchoLimit + 7 times. The first EchoLimit of these are echoed and one
    // closing line announces the cut; the single fatal has another number and is not counted
    // against the limit. That makes EchoLimit + 1 + 1 lines.
    ASSERT_EQ(lines.size(), 2u + LogMessenger::EchoLimit);
    EXPECT_EQ(lines[0], "nesk: ERROR: (23.27.03) File access failed: e");
    EXPECT_EQ(lines[1],
              "nesk: FATAL: (23.27.04) Configuration key \"nesk.archive-dir\" is missing or is not "
              "a directory name.");
    // Each line break with its "  >  " marker has become a single blank, so the whole trail fits
    // on one line.
    EXPECT_EQ(lines[2],
              "nesk: ERROR: (23.27.03) File access failed: File: Unable to read. (/a/b.in.gz) "
              "FileGZ.(355)");
    EXPECT_EQ(lines[3], "nesk: ERROR: (23.27.03) File access failed: again");
    EXPECT_EQ(lines.back(), "nesk: ERROR: (23.27.03) repeats; further ones are in the log only.");
}

TEST_F(LogChain, UnitsWithoutACentreReportFailureWithoutThrowing) {
    // Created while the debug level is 0, so the constructor's own debug line is filtered.
    LoggerUnit unit(SmartPointer<LoggerCentre>(), MOD_TIME);
    LoggerUnit::setGlobalDebugLevel(2);
    // Passes the severity filter but has no centre to go to, hence false. The two filtered calls
    // below give true, as they never needed a centre.
    EXPECT_FALSE(unit.error(1));
    EXPECT_FALSE(unit.debug(2, "dropped"));
    EXPECT_TRUE(unit.debug(3, "filtered"));
    LoggerUnit::setGlobalLogSeverity(LOG_NONE);
    // LOG_NONE lies above the highest severity, so even a fatal is filtered.
    EXPECT_TRUE(unit.fatal(1));
}

TEST_F(LogChain, SetupTakesDirectoryLevelAndRotationFromTheStore) {
    // The doubled slash and the absent final one are deliberate: the directory must come back as
    // "start/logs/".
    SystemInfo::setSystemInfo("StartupLogDir", dir + "start//logs");
    SystemInfo::setSystemInfo("StartupDebugLevel", 2L);
    // The unknown word in the middle must be passed over without spoiling the words on either
    // side.
    SystemInfo::setSystemInfo("LogFileRotationScheme", std::string("time,bogus,size"));
    ASSERT_EQ(mkdir((dir + "start").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "start/logs").c_str(), 0755), 0);
    // SetUp has filled in a directory; it must be empty for set-up to take the one from the store.
    params.logDir.clear();
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    EXPECT_EQ(params.logDir, dir + "start/logs/");
    EXPECT_EQ(LoggerUnit::getGlobalDebugLevel(), 2);
    EXPECT_EQ(LoggerAgentFile::getRotationScheme(), ROTATE_TIME | ROTATE_SIZE);
    EXPECT_EQ(LoggerAgentFile::AppName, "NESK");
    ASSERT_TRUE(params.unit->debug(2, "here"));
    std::vector<std::string> lines = readLines(dir + "start/logs/NESK.log");
    ASSERT_EQ(lines.size(), 2u);
    // The unit's creation line is present, which shows that the level from the store is in force
    // before the unit is created.
    EXPECT_EQ(lines[0].substr(29), "(23.27)    LoggerUnit: Created logger for the NESK module.");
    EXPECT_EQ(lines[1].substr(29), "(23.27)    here");
}

TEST_F(LogChain, ConfigureAppliesTheLoggingKeys) {
    // There is no configuration reader yet, so there is nothing to apply.
    EXPECT_FALSE(LoggerSetup::configureLogger(params));
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    // A value different from the default, so that the check below can tell an ignored debug-level
    // of 7 from a reset to 0.
    LoggerUnit::setGlobalDebugLevel(4);
    configure("Quelto () = \"\" { directories () = \"\" { log (DirName) = \"" + dir +
              "moved\" {} } }\n"
              "log () = \"\" {\n"
              "  time (String) = \"zulu\" {}\n"
              "  rotation () = \"\" {\n"
              "    scheme (String) = \"init,size\" {}\n"
              "    time (TimeSpan) = \"P1D\" {}\n"
              "    size (Integer) = \"20\" {}\n"
              "  }\n"
              "  global () = \"\" { severity (String) = \"NOTHING\" {} debug-level (Integer) = "
              "\"7\" {} }\n"
              "}\n");
    // A second set-up only applies the configuration.
    ASSERT_TRUE(LoggerSetup::setupLogger(params));
    EXPECT_EQ(LoggerUnit::getGlobalTimeStamp(), TS_ZULU);
    EXPECT_EQ(LoggerAgentFile::getRotationScheme(), ROTATE_INIT | ROTATE_SIZE);
    // P1D is one day, 24 times 3600 seconds.
    EXPECT_EQ(LoggerAgentFile::RotationSpan.getSeconds(), 86400);
    EXPECT_EQ(LoggerAgentFile::RotationSize, 20u);
    EXPECT_TRUE(LoggerAgentFile::FirstTime);
    EXPECT_EQ(LoggerUnit::getGlobalLogSeverity(), LOG_NONE);
    EXPECT_EQ(LoggerUnit::getGlobalDebugLevel(), 4);  // 7 is out of range
    EXPECT_EQ(params.logFile, dir + "moved/NESK.log");
    ASSERT_TRUE(params.unit->debug(1, "moved here"));
    // The record went to the new directory, although severity is LOG_NONE: debug lines depend on
    // the level alone. It is the only line, so no unit was created anew at level 4.
    EXPECT_EQ(readLines(dir + "moved/NESK.log").size(), 1u);

    // Unrecognised words leave the severity; missing keys reset time mode and level.
    configure(
        "log () = \"\" { rotation () = \"\" { scheme (String) = \"none,time\" {} }\n"
        "  global () = \"\" { severity (String) = \"Error\" {} } }\n");
    ASSERT_TRUE(LoggerSetup::configureLogger(params));
    EXPECT_EQ(LoggerUnit::getGlobalTimeStamp(), TS_LOCAL);
    // "none" adds no bit and does not cancel the word after it.
    EXPECT_EQ(LoggerAgentFile::getRotationScheme(), ROTATE_TIME);
    EXPECT_EQ(LoggerAgentFile::RotationSize, 20u);  // no size given: the one in force stays
    EXPECT_EQ(LoggerUnit::getGlobalLogSeverity(), LOG_NONE);
    EXPECT_EQ(LoggerUnit::getGlobalDebugLevel(), 0);

    configure("log () = \"\" { time (String) = \"martian\" {} }\n");
    ASSERT_TRUE(LoggerSetup::configureLogger(params));
    // An unknown word gives TS_NOT_SET, whereas the missing key above gave TS_LOCAL.
    EXPECT_EQ(LoggerUnit::getGlobalTimeStamp(), TS_NOT_SET);
    EXPECT_EQ(LoggerUnit::getGlobalLogSeverity(), LOG_NOTICE);  // a missing key gives 0
}
