/*
 * Exercises the catalogue, the parameter text, the encoded record and the printed line. The
 * CatalogueDir tests write small files into a temporary directory and load them through the real
 * file code; one test loads the catalogue files of the source tree, and the others work in memory.
 * Most expectations are exact strings, so a change in spacing, separators or padding shows up
 * here. Two tests touch process-wide state: one forks to change its user, the other sets TZ and
 * puts it back.
 */
#include "Logger/LogCommons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Logger/LoggerAgentFile.h"
#include "Logger/ParamStream.h"
#include "Time/TimeSpan.h"

using namespace Quelto;

namespace {

// The mark of a placeholder without a parameter (spelt so that it is no trigraph).
#define Q "\?\?\?"

// A fresh directory with a LogMessages sub-directory, removed afterwards.
class CatalogueDir : public ::testing::Test {
  protected:
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    void SetUp() override {
        char pattern[] = "/tmp/nesk-catalogue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/LogMessages").c_str(), 0755), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Binary mode keeps control bytes and line ends exactly as the test spells them.
    void put(const std::string& name, const std::string& content) {
        std::ofstream out(dir + "/LogMessages/" + name, std::ios::binary);
        out << content;
    }

    std::string dir;
};

// Returns a marker for an absent key, so that a test can tell it from a message whose text is
// empty.
std::string text(const LogCommons& catalogue, ModuleIDT module, unsigned number) {
    std::string t;
    return catalogue.getMessage(module, number, t) ? t : "<missing>";
}

}  // namespace

// Each line of the file stands for one parsing rule: blanks around number and text, a repeated
// number with a leading zero, an empty line, a comment, a lone slash, a second colon, no colon,
// and a number part made of letters.
TEST_F(CatalogueDir, LinesAreTrimmedSplitAtTheFirstColonAndTheFirstTextWins) {
    put("nesk.mess",
        "  12 :  File %s not found \n"
        "012: x\n"
        "\n"
        "// 13: a comment\n"
        "/\n"
        "14:a: b\n"
        "no colon here\n"
        "fifteen: words\n");
    LogCommons catalogue;
    MessageStatus status = catalogue.loadMessages(dir, "all");
    ASSERT_TRUE(status.ok) << status.error;
    ASSERT_EQ(status.loadedModules, std::vector<std::string>{"nesk"});
    // Every split line counts, the duplicate 012 included; the comment and the empty
    // line do not.
    EXPECT_EQ(status.messageCounts, std::vector<int32_t>{6});
    EXPECT_EQ(text(catalogue, MOD_NESK, 12), "File %s not found");
    EXPECT_EQ(text(catalogue, MOD_NESK, 13), "<missing>");
    EXPECT_EQ(text(catalogue, MOD_NESK, 14), "a: b");
    // "/", a line without a colon and a non-number all land under number 0 (atol); the
    // first of them keeps the key.
    EXPECT_EQ(text(catalogue, MOD_NESK, 0), "");
    // Six counted lines leave three keys, 12, 14 and 0: the repeated 012 falls on 12, and the lone
    // slash, the colonless line and "fifteen" all share 0.
    EXPECT_EQ(catalogue.getMessageCount(), 3u);
    // The module is part of the key, so the same number under another module is not found.
    EXPECT_EQ(text(catalogue, MOD_CONFIGURATION, 12), "<missing>");
}

// Covers the ways a directory entry can be passed over: an unknown module, a module not in the
// list, another suffix, and a directory with a fitting name. Only the first two are reported as
// rejected.
TEST_F(CatalogueDir, FilesAreChosenByModuleNameAndModuleList) {
    put("nesk.mess", "1: n\n");
    put("time.mess", "1: t\n");
    put("unknownmodule.mess", "1: u\n");
    put("configuration.txt", "1: not a catalogue\n");
    // A directory whose name fits both the pattern and a known module; it must appear in neither
    // list.
    ASSERT_EQ(mkdir((dir + "/LogMessages/logger.mess").c_str(), 0755), 0);

    LogCommons some;
    MessageStatus status = some.loadMessages(dir, "nesk,configuration");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.loadedModules, std::vector<std::string>{"nesk"});
    std::vector<std::string> rejected = status.rejectedModules;
    // Sorted because files are reported in directory order, which the test does not control.
    std::sort(rejected.begin(), rejected.end());
    EXPECT_EQ(rejected, (std::vector<std::string>{"time", "unknownmodule"}));
    EXPECT_EQ(text(some, MOD_NESK, 1), "n");
    EXPECT_EQ(text(some, MOD_TIME, 1), "<missing>");

    LogCommons all;
    // The extra slashes check that the directory name is tidied before "LogMessages/" is added.
    status = all.loadMessages(dir + "//", "all");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.loadedModules.size(), 2u);
    EXPECT_EQ(status.rejectedModules, std::vector<std::string>{"unknownmodule"});
    EXPECT_EQ(text(all, MOD_TIME, 1), "t");
}

TEST_F(CatalogueDir, AMegabyteLineAndBinaryBytesLoadWithoutHarm) {
    std::string big(1 << 20, 'x');
    // The explicit length 6 is needed because the literal contains a null byte; it also takes in
    // the literal's closing null. The last line has no newline and must still be loaded.
    put("nesk.mess", "7: " + big + "\n" + std::string("8:\0\x1c\xff", 6) + "\n9: end");
    LogCommons catalogue;
    MessageStatus status = catalogue.loadMessages(dir, "all");
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(status.messageCounts, std::vector<int32_t>{3});
    EXPECT_EQ(text(catalogue, MOD_NESK, 7), big);
    EXPECT_EQ(text(catalogue, MOD_NESK, 9), "end");
}

// An absent directory is treated like an empty one, so `ok` is true and a caller has to look at
// loadedModules to see that nothing came in.
TEST_F(CatalogueDir, AMissingDirectoryLoadsNothingAndSucceeds) {
    LogCommons catalogue;
    MessageStatus status = catalogue.loadMessages(dir + "/nowhere", "all");
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.loadedModules.empty());
    EXPECT_EQ(catalogue.getMessageCount(), 0u);
}

TEST_F(CatalogueDir, AnUnreadableFileStopsTheLoadWithTheFileErrorCode) {
    put("nesk.mess", "1: n\n");
    ASSERT_EQ(chmod((dir + "/LogMessages/nesk.mess").c_str(), 0), 0);
    // mkdtemp creates the directory for its owner only. The child may run as another user and must
    // still get through it, so that the file itself is what cannot be read.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Permissions do not bind root: the load runs in a child that gives up root first.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 3 keeps a failure to change the user apart from a wrong load result, which
        // gives 1.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        LogCommons catalogue;
        MessageStatus status = catalogue.loadMessages(dir, "all");
        bool expected = !status.ok && status.error == "41.5" && status.loadedModules.empty() &&
                        catalogue.getMessageCount() == 0;
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as an exit code. _exit leaves without running the exit handlers
        // inherited from the parent.
        _exit(expected ? 0 : 1);
    }
    int result = 0;
    ASSERT_EQ(waitpid(child, &result, 0), child);
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0);
}

// Ties the shipped texts to the number of parameters each message is given. NESK_SOURCE_DIR must
// be a string literal supplied by the build, as it is joined to "/etc" at compile time.
TEST(Catalogue, ShippedFilesHoldEveryMessageWithItsParameters) {
    LogCommons catalogue;
    MessageStatus status = catalogue.loadMessages(NESK_SOURCE_DIR "/etc", "nesk,configuration");
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(status.loadedModules.size(), 2u);
    struct Use {
        ModuleIDT module;
        unsigned number;
        int parameters;
    } uses[] = {
        {MOD_NESK, 1, 0},           {MOD_NESK, 3, 1},          {MOD_NESK, 4, 1},
        {MOD_NESK, 5, 1},           {MOD_NESK, 6, 1},          {MOD_NESK, 7, 0},
        {MOD_NESK, 8, 1},           {MOD_NESK, 11, 1},         {MOD_NESK, 12, 1},
        {MOD_CONFIGURATION, 1, 2},  {MOD_CONFIGURATION, 2, 2}, {MOD_CONFIGURATION, 3, 1},
        {MOD_CONFIGURATION, 15, 1},
    };
    for (const Use& use : uses) {
        std::string t;
        ASSERT_TRUE(catalogue.getMessage(use.module, use.number, t))
            << use.module << "." << use.number;
        ParamStream p;
        // String parameters match only "%s". A placeholder of another type would put backslashes
        // into the text, and one placeholder too many would leave the missing-parameter mark; both
        // are checked below.
        for (int i = 0; i < use.parameters; ++i) p << ("P" + std::to_string(i));
        LogCommons::completeMessage(t, p.str());
        // Exactly the parameters given are used, each in its place.
        for (int i = 0; i < use.parameters; ++i) {
            EXPECT_NE(t.find("P" + std::to_string(i)), std::string::npos) << t;
        }
        EXPECT_EQ(t.find("<" Q ">"), std::string::npos) << t;
        EXPECT_EQ(t.find('\\'), std::string::npos) << t;
    }
}

// Each row gives a format, the encoded parameters and the expected text. The rows cover too few
// parameters, a wrong type, an unknown placeholder letter, a "%" at the very end, an empty
// parameter, control bytes in a value, and parameters that no placeholder uses.
TEST(CompleteMessage, ParametersFillPlaceholdersByType) {
    const std::string D(1, ParamStream::Delim);
    struct Case {
        std::string format, parameters, expected;
    } cases[] = {
        {"%s of %i", "sa" + D + "n3" + D, "a of 3"},
        {"%s of %i", "sa" + D, "a of <" Q ">"},
        {"%s of %i", "n5" + D + "n3" + D, "\\5\\ of 3"},
        {"100%%", "", "100<" Q ">"},
        {"100%%", "n5" + D, "100\\5\\"},
        {"%f %p %d", "n1.5" + D + "pP1D" + D + "e2004-03-07T12:00:00Z" + D,
         "1.5 P1D 2004-03-07T12:00:00Z"},
        {"%x", "sa" + D, "\\a\\"},
        {"end %", "sa" + D, "end <" Q ">"},
        {"%s", "", "<" Q ">"},
        // An empty parameter has no type letter: it never matches.
        {"%s|%s", D + "sb" + D, "\\\\|b"},
        {"%s", std::string("s\x1c\x1b") + D, "\x1c\x1b"},
        {"no placeholders", "sa" + D, "no placeholders"},
        {"", "sa" + D, ""},
    };
    for (const Case& c : cases) {
        std::string t = c.format;
        LogCommons::completeMessage(t, c.parameters);
        EXPECT_EQ(t, c.expected) << c.format;
    }
}

// Checks the type letters that completeMessage matches on: s for strings, n for all numbers, p for
// time spans, e for times.
TEST(ParamStream, BuildsTypedParameterText) {
    const std::string D(1, ParamStream::Delim);
    // The delimiter inside the second string has to vanish, or it would split that parameter in
    // two. 90061 seconds are 86400 + 3600 + 60 + 1, hence one day, hour, minute and second.
    ParamStream p = Param() << "a" << std::string("b" + D) << 3 << -4L << 5u << 7.25
                            << TimeSpan(90061L);
    EXPECT_EQ(p.str(), "sa" + D + "sb" + D + "n3" + D + "n-4" + D + "n5" + D + "n7.25" + D +
                           "pP1D1H1M1S" + D);
    // Appending a stream adds its parameters as they are, without a further type letter.
    ParamStream q = Param() << DateTime(1078660800L) << p;
    EXPECT_EQ(q.str(), "e2004-03-07T12:00:00Z" + D + p.str());
}

// Two digits are a minimum width: 123 is printed in full, and the application number 3 is not
// padded.
TEST(MessageID, PadsModuleAndNumberToTwoDigits) {
    EXPECT_EQ(LogCommons::getMessageID(23, 5, 7), "(23.05.07)");
    EXPECT_EQ(LogCommons::getMessageID(23, 12, 123), "(23.12.123)");
    EXPECT_EQ(LogCommons::getMessageID(23, 27, 5), "(23.27.05)");
    EXPECT_EQ(LogCommons::getMessageID(3, 0, 0), "(3.00.00)");
    EXPECT_EQ(LogCommons::getMessageID(23, 27, LogCommons::MsgDebug), "(23.27)   ");
}

TEST(Tables, SeveritiesModulesAndApplicationsConvert) {
    EXPECT_EQ(LogCommons::convertSeverity("NONE"), LOG_NONE);
    EXPECT_EQ(LogCommons::convertSeverity("NOTHING"), LOG_NONE);
    EXPECT_EQ(LogCommons::convertSeverity("CRITICAL"), LOG_CRITICAL);
    // Severity names are matched by exact case, unlike the module and application names below.
    EXPECT_EQ(LogCommons::convertSeverity("Error"), LOG_UNKNOWN);
    EXPECT_EQ(LogCommons::getSeverityString(LOG_WARNING), "WARNING");
    EXPECT_EQ(LogCommons::getSeverityString(LOG_NONE), "");
    // A value outside the enumeration must give an empty name rather than an index in front of the
    // table.
    EXPECT_EQ(LogCommons::getSeverityString(static_cast<LogSeverityT>(-1)), "");

    // "LOG" is found through the alias of the Logger row, after conversion to lower case.
    EXPECT_EQ(LogCommons::convertModuleID("LOG"), MOD_LOGGER);
    EXPECT_EQ(LogCommons::convertModuleID("Logger"), MOD_LOGGER);
    EXPECT_EQ(LogCommons::convertModuleID("nesk"), MOD_NESK);
    EXPECT_EQ(LogCommons::convertModuleID("nonsense"), MOD_UNKNOWN);
    EXPECT_EQ(LogCommons::getModuleString(27), "NESK");
    EXPECT_EQ(LogCommons::getModuleString(6), "IPC");
    EXPECT_EQ(LogCommons::getModuleString(39), "<<Unknown>>");
    // Every display name must convert back to its own row, which fails if two rows share a name or
    // if the two spellings of a row differ in more than case.
    for (ModuleIDT m = 0; m < 39; ++m) {
        EXPECT_EQ(LogCommons::convertModuleID(LogCommons::getModuleString(m)), m);
    }
    EXPECT_EQ(LogCommons::getApplicationString(23), "NESK");
    EXPECT_EQ(LogCommons::convertApplicationID("Nesk"), 23u);
    EXPECT_EQ(LogCommons::getApplicationString(35), "<<Unknown>>");
}

// Compares the encoded bytes as well as the decoded fields, because a matching change in both
// functions would pass a pure round trip while altering the record format.
TEST(EncodedRecord, RoundTripsMessagesAndDebugLines) {
    MessageT m;
    m.isLog = true;
    m.application = 23;
    m.module = 27;
    m.time = DateTime(1078660800L);
    m.severity = LOG_ERROR;
    m.messageNumber = 12;
    m.text = std::string("sa\x1c b\x1a");  // a separator inside the text
    std::string encoded;
    ASSERT_TRUE(LogCommons::encodeMessage(m, encoded));
    // The literal is cut into pieces because a hexadecimal escape takes in all hex digits that
    // follow: "\x1c23" would be read as one character. Field 2 is the severity, and 12 the message
    // number.
    EXPECT_EQ(encoded, std::string("Quelto\x1cLOG\x1c"
                                   "23\x1c"
                                   "27\x1c"
                                   "1078660800\x1c"
                                   "2\x1c"
                                   "sa\x1c b\x1a\x1c"
                                   "12\x1c"));
    EXPECT_FALSE(LogCommons::isDebug(encoded));
    MessageT back;
    ASSERT_TRUE(LogCommons::decodeMessage(encoded, back));
    EXPECT_TRUE(back.isLog);
    EXPECT_EQ(back.application, 23u);
    EXPECT_EQ(back.module, 27u);
    EXPECT_EQ(back.time.getInternalTime(), 1078660800L);
    EXPECT_EQ(back.severity, LOG_ERROR);
    EXPECT_EQ(back.messageNumber, 12u);
    EXPECT_EQ(back.text, m.text);

    MessageT d;
    d.isLog = false;
    d.application = 23;
    d.module = 1;
    d.time = DateTime(5L);
    d.debugLevel = 4;
    d.text = "line";
    ASSERT_TRUE(LogCommons::encodeMessage(d, encoded));
    // "DEBUG" starts a new piece for the same reason, since D and E are hex digits.
    EXPECT_EQ(encoded, std::string("Quelto\x1c"
                                   "DEBUG\x1c"
                                   "23\x1c"
                                   "1\x1c"
                                   "5\x1c"
                                   "4\x1cline\x1c"));
    EXPECT_TRUE(LogCommons::isDebug(encoded));
    // `back` still holds the message decoded above, so this also shows that its message number is
    // replaced.
    ASSERT_TRUE(LogCommons::decodeMessage(encoded, back));
    EXPECT_FALSE(back.isLog);
    EXPECT_EQ(back.debugLevel, 4);
    EXPECT_EQ(back.messageNumber, LogCommons::MsgDebug);
    EXPECT_EQ(back.text, "line");
}

// In order: an empty record, a record word alone, a wrong record word, an unknown kind, too few
// fields, a message that stops after the sixth field, a message with a text but no number, and a
// debug line without text.
TEST(EncodedRecord, MalformedRecordsDoNotDecode) {
    const std::string S(1, LogCommons::FieldSeparator);
    const std::string bad[] = {
        "",
        "Quelto",
        "Other" + S + "LOG" + S + "1" + S + "2" + S + "3" + S + "4" + S + "t" + S + "5" + S,
        "Quelto" + S + "INFO" + S + "1" + S + "2" + S + "3" + S + "4" + S + "t" + S,
        "Quelto" + S + "LOG" + S + "1" + S + "2" + S + "3",
        "Quelto" + S + "LOG" + S + "1" + S + "2" + S + "3" + S + "4" + S,
        "Quelto" + S + "LOG" + S + "1" + S + "2" + S + "3" + S + "4" + S + "5" + S,
        "Quelto" + S + "DEBUG" + S + "1" + S + "2" + S + "3" + S + "4" + S,
    };
    for (const std::string& b : bad) {
        MessageT m;
        EXPECT_FALSE(LogCommons::decodeMessage(b, m)) << b;
    }
    // These are 6 + 1 + 4 = 11 characters, one short of the smallest record that isDebug accepts.
    EXPECT_FALSE(LogCommons::isDebug("Quelto" + S + "DEBU"));
    EXPECT_TRUE(LogCommons::isDebug("Quelto" + S + "DEBUG" + S));
}

// The long form prints local time, so the test fixes the zone to UTC to get a constant string and
// restores the old setting at the end.
TEST(FormatMessage, LongShortAndNotFoundForms) {
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();

    const std::string D(1, ParamStream::Delim);
    MessageT m;
    m.application = 23;
    m.module = 27;
    m.time = DateTime(1078660800L);  // 2004-03-07T12:00:00Z
    m.severity = LOG_ERROR;
    m.messageNumber = 5;
    m.text = "File x not found";
    EXPECT_EQ(LogCommons::formatMessage(m, true, true),
              "ERROR    2004-03-07T12:00:00 (23.27.05) File x not found");
    EXPECT_EQ(LogCommons::formatMessage(m, false, true), "2(23.27.05) File x not found");

    // From here on `text` is the raw parameter list, as in a record whose message is not in the
    // catalogue.
    m.text = "sx" + D + "n3" + D;
    EXPECT_EQ(LogCommons::formatMessage(m, true, false),
              "ERROR    2004-03-07T12:00:00 (23.27.05) (Message not found.) Parameters: x  3  ");
    m.text = "";
    EXPECT_EQ(LogCommons::formatMessage(m, true, false),
              "ERROR    2004-03-07T12:00:00 (23.27.05) (Message not found.)");

    m.isLog = false;
    m.debugLevel = 3;
    m.text = "a line";
    // textComplete is false here, yet the debug line is printed unchanged: the flag concerns
    // messages only.
    EXPECT_EQ(LogCommons::formatMessage(m, true, false),
              "debug-3  2004-03-07T12:00:00 (23.27)    a line");
    EXPECT_EQ(LogCommons::formatMessage(m, false, false), "9(23.27)    a line");

    // A negative time must give the replacement text, which fills the same width as a real time
    // stamp.
    m.time = DateTime(-1L);
    EXPECT_EQ(LogCommons::formatMessage(m, true, true),
              "debug-3  INVALID TIME STAMP  (23.27)    a line");

    // An unset TZ differs from an empty one, so it is removed again rather than set to the saved
    // empty string.
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// Follows one agent variable through the three outcomes: set for a file target, left alone for an
// unknown target, and set to null for "system:".
TEST(LoggerAgentFactory, TargetsMakeFileAgentsOrNothing) {
    SmartPointer<LoggerAgent> agent;
    EXPECT_TRUE(LogCommons::getLoggerAgent("file:///tmp/x.log", agent));
    ASSERT_FALSE(agent.isNull());
    EXPECT_EQ(agent->getTarget(), "file:///tmp/x.log");
    EXPECT_EQ(LogCommons::getLoggerAgentName(agent), "file:///");

    // A second reference to the same agent, to show that the unknown target does not replace it.
    SmartPointer<LoggerAgent> kept = agent;
    EXPECT_FALSE(LogCommons::getLoggerAgent("syslog:", agent));
    EXPECT_EQ(agent, kept);
    EXPECT_FALSE(LogCommons::getLoggerAgent("system:", agent));
    EXPECT_TRUE(agent.isNull());
    EXPECT_EQ(LogCommons::getLoggerAgentName(agent), "");
}
