/*
 * Exercises ConfReader from the outside: configuration text is written to a temporary directory,
 * parsed with buildDOM and queried by dotted path, and both the result codes and the emitted
 * messages are compared. The fixture connects the reader to a logger whose messenger stores
 * decoded records in memory, so debug lines and numbered errors can be checked like values. Tests
 * usually go through load(), which empties those records first, and then inspect them with
 * debugged(), errorParams() or anyError(). A table of getters lets one loop put every typed
 * look-up through the same failures. The logging levels are shared by the whole process, so SetUp
 * raises them and TearDown puts them back.
 */
#include "Config/ConfReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Logger/ConfLogger.h"
#include "Logger/LogCommons.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"

namespace Quelto {
namespace {

// Keeps every record instead of writing it.
class CaptureMessenger : public LogMessenger {
  public:
    // A message that cannot be decoded is dropped without a trace, yet the result is still true,
    // so the logger sees each delivery as a success.
    bool send(const std::string& encoded) override {
        MessageT m;
        if (LogCommons::decodeMessage(encoded, m)) records.push_back(m);
        return true;
    }
    // In order of arrival. It grows until a test or load() clears it, and the searches below
    // return on the first match, so old records can hide newer ones.
    std::vector<MessageT> records;
};

// The values of a parameter list text, without their type letters.
std::vector<std::string> params(const std::string& text) {
    // Each parameter is one type letter, the value and a closing \x1A. With "s" as the letter,
    // "sopen\x1A" gives {"open"}: the letter at index 0 is skipped and the next search starts
    // behind the \x1A. Text after the last \x1A is ignored, and an empty text gives an empty list.
    std::vector<std::string> out;
    std::string::size_type start = 0, end;
    while ((end = text.find('\x1A', start)) != std::string::npos) {
        out.push_back(text.substr(start + 1, end - start - 1));
        start = end + 1;
    }
    return out;
}

// Gives each test its own directory, logger and reader. The reader logs through centre into
// messenger, so these have to exist before the reader is created and as long as it lives.
class ConfReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old levels are read before they are changed, because TearDown needs them to keep
        // this test from altering the logging of the next one. The raised level has to be in force
        // before the reader is created, since its "Created." line is itself checked by a test.
        savedLevel = LoggerUnit::getGlobalDebugLevel();
        savedSeverity = LoggerUnit::getGlobalLogSeverity();
        LoggerUnit::setGlobalDebugLevel(5);
        LoggerUnit::setGlobalLogSeverity(LOG_NOTICE);
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal. A failure ends SetUp here, before the logger and the
        // reader exist.
        char pattern[] = "/tmp/confreader-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Handed over to the smart pointer below, which takes on the deletion; the fixture keeps
        // the plain pointer only to read the records and must not delete it.
        messenger = new CaptureMessenger;
        centre =
            SmartPointer<LoggerCentre>(new LoggerCentre(23, SmartPointer<LogMessenger>(messenger)));
        reader = SmartPointer<ConfReader>(new ConfReader(std::make_shared<ConfLogger>(centre)));
    }
    void TearDown() override {
        // The reader goes first, while the logger and the raised debug level are still in place,
        // because its destructor logs too. The files must be gone before rmdir, which removes only
        // an empty directory.
        reader.setNull();
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
        LoggerUnit::setGlobalDebugLevel(savedLevel);
        LoggerUnit::setGlobalLogSeverity(savedSeverity);
    }

    // Writes content to a file in the test directory, replacing what an earlier call stored under
    // the same name, and returns its path. The unnamed stream is closed at the end of its
    // statement, so the text is on disk before the path is handed out. Binary mode keeps line ends
    // such as "\r\n" as given. Writing one name twice lists it twice in files; the second removal
    // then fails and its result is ignored.
    std::string write(const std::string& content, const std::string& name = "nesk.conf") {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    // Clearing first means that later checks see only messages from this load and the look-ups
    // after it. The same file name is used each time, so a second load in one test overwrites the
    // first text. Returns the result of buildDOM unchanged.
    bool load(const std::string& content) {
        messenger->records.clear();
        return reader->buildDOM(write(content));
    }

    // Compares the whole text, so the line must include the "ConfReader: " prefix and the final
    // full stop. Log records are left out even if their text is equal.
    bool debugged(const std::string& line) const {
        for (const MessageT& m : messenger->records)
            if (!m.isLog && m.text == line) return true;
        return false;
    }
    // Parameters of the logged error `number`; empty (and a failure) when none was logged.
    std::vector<std::string> errorParams(unsigned number) const {
        // The first match wins, so a test that expects the same error number again has to clear
        // the records in between. ADD_FAILURE marks the test as failed but does not stop it, which
        // is why callers check the size, compare the whole list or use at() before relying on an
        // element.
        for (const MessageT& m : messenger->records)
            if (m.isLog && m.severity == LOG_ERROR && m.module == 1 && m.messageNumber == number)
                return params(m.text);
        ADD_FAILURE() << "error " << number << " not logged";
        return {};
    }
    // Looks at the record kind only, not at severity or module, so a logged notice or warning
    // counts as well as an error.
    bool anyError() const {
        for (const MessageT& m : messenger->records)
            if (m.isLog) return true;
        return false;
    }

    // Process-wide levels found by SetUp, kept for TearDown.
    int savedLevel = 0;
    LogSeverityT savedSeverity = LOG_NOTICE;
    std::string dir;
    // Paths created by write(), to be removed one by one before the directory.
    std::vector<std::string> files;
    // Borrowed: valid as long as the logger centre holds the messenger.
    CaptureMessenger* messenger = nullptr;
    SmartPointer<LoggerCentre> centre;
    SmartPointer<ConfReader> reader;
};

// Expected values here mirror etc/nesk.conf.example, so a change to that file has to be matched in
// this test. NESK_SOURCE_DIR must be defined by the build as a string literal, because it is
// joined with the path at compile time.
TEST_F(ConfReaderTest, ReadsTheExampleFileWithEveryGetter) {
    ASSERT_TRUE(reader->buildDOM(NESK_SOURCE_DIR "/etc/nesk.conf.example"));
    EXPECT_FALSE(anyError());
    ConfReader& r = *reader;

    std::string s;
    EXPECT_EQ(r.getDirName("nesk.archive-dir", s), 0);
    EXPECT_EQ(s, "/var/opt/quelto/archive/");
    EXPECT_EQ(r.getDirName("Quelto.directories.temp", s), 0);
    EXPECT_EQ(s, "/var/tmp/quelto/");
    EXPECT_EQ(r.getDirName("Quelto.directories.conf", s), 0);
    EXPECT_EQ(s, "/var/opt/quelto/etc/");
    EXPECT_EQ(r.getDirName("Quelto.directories.log", s), 0);
    EXPECT_EQ(s, "/var/opt/quelto/archive/logs/");
    EXPECT_TRUE(
        debugged("ConfReader: Reference \"nesk.archive-dir\" = \"/var/opt/quelto/archive/\"."));
    EXPECT_EQ(r.getFileName("Quelto.collector.status-file", s), 0);
    EXPECT_EQ(s, "/var/tmp/quelto/lmstat.out");

    // Reading one object twice shows that trimming and lower-casing apply to the returned copy:
    // the second call, with both switched off, still gets "MATLAB,Simulink" as stored.
    EXPECT_EQ(r.getString("nesk.corrections.ignore-pollercollisions", s, true, true), 0);
    EXPECT_EQ(s, "matlab,simulink");
    EXPECT_EQ(r.getString("nesk.corrections.ignore-pollercollisions", s), 0);
    EXPECT_EQ(s, "MATLAB,Simulink");
    EXPECT_EQ(r.getString("nesk.corrections.missing-out", s, true, true), 0);
    EXPECT_EQ(s, "med");
    EXPECT_EQ(r.getString("nesk.corrections.count-zero-as-one", s, true, false), 0);
    EXPECT_EQ(s, "count-one");
    EXPECT_EQ(r.getString("log.time", s), 0);
    EXPECT_EQ(s, "local");
    EXPECT_EQ(r.getString("log.rotation.scheme", s), 0);
    EXPECT_EQ(s, "init,time");
    EXPECT_EQ(r.getString("log.global.severity", s), 0);
    EXPECT_EQ(s, "WARNING");
    EXPECT_EQ(r.getNetworkAddress("Quelto.collector.license-server", s), 0);
    EXPECT_EQ(s, "27000@lmhost.example.com");

    bool b = false;
    EXPECT_EQ(r.getBool("nesk.build.compress", b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(r.getBool("nesk.case-sensitivity.username-forcelower", b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(r.getBool("nesk.case-sensitivity.hostname-forcelower", b), 0);
    EXPECT_FALSE(b);
    // Set to the opposite of the expected result, so that a look-up returning 0 without writing
    // its output would be noticed.
    b = true;
    EXPECT_EQ(r.getBool("nesk.log.processing", b), 0);
    EXPECT_FALSE(b);

    long n = -1;
    EXPECT_EQ(r.getInteger("nesk.log.debug-level", n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(r.getInteger("nesk.corrections.max-poll-time", n), 0);
    EXPECT_EQ(n, 600);
    EXPECT_EQ(r.getInteger("log.rotation.size", n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(r.getInteger("log.global.debug-level", n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r.getNetworkIP("Quelto.collector.host-ip", n), 0);
    EXPECT_EQ(n, 167772161);
    unsigned short port = 0;
    EXPECT_EQ(r.getNetworkPort("Quelto.collector.port", port), 0);
    EXPECT_EQ(port, 27000);
    double real = 0;
    EXPECT_EQ(r.getReal("Quelto.collector.load-limit", real), 0);
    EXPECT_DOUBLE_EQ(real, 0.75);

    SpanT span{};
    EXPECT_EQ(r.getTimeSpan("log.rotation.time", span), 0);
    // 86400 is 24 * 60 * 60, one day in seconds.
    EXPECT_EQ(TimeSpan(span).getInternalTime(), 86400);
    DateT date{};
    EXPECT_EQ(r.getDate("Quelto.collector.first-day", date), 0);
    EXPECT_EQ(date.year, 2003);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.day, 5);
    TimeT time{};
    EXPECT_EQ(r.getTime("Quelto.collector.poll-at", time), 0);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 15);
    EXPECT_EQ(time.second, 0);
    DateTimeT when{};
    EXPECT_EQ(r.getDateTime("Quelto.collector.started", when), 0);
    EXPECT_EQ(DateTime(when).getInternalTime(), 1041808502);

    std::list<std::string> names;
    EXPECT_TRUE(r.getSubObjects("nesk.corrections", names));
    // List equality includes the order, so this also fixes that children are returned in the order
    // in which the file declares them.
    EXPECT_EQ(names, (std::list<std::string>{"ignore-pollercollisions", "missing-out",
                                             "count-zero-as-one", "max-poll-time",
                                             "log-without-polls"}));
}

// Every getter with the type word it needs, run against one path; returns the code and
// whether the output argument kept its previous value.
struct Getter {
    // Must be spelled exactly like the type word in the configuration text, since it also serves
    // as the key when a test picks out single getters.
    const char* type;
    std::function<int(ConfReader&, const std::string&, bool&)> call;
};

// These overloads compare every field that the getter table seeds, including weekday, local and
// negative, so that a partly written structure counts as changed. The DateTimeT version is built
// from the date and time versions.
bool same(const DateT& a, const DateT& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.weekday == b.weekday;
}
bool same(const TimeT& a, const TimeT& b) {
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.local == b.local;
}
bool same(const DateTimeT& a, const DateTimeT& b) {
    return same(a.date, b.date) && same(a.time, b.time);
}
bool same(const SpanT& a, const SpanT& b) {
    return a.days == b.days && a.hours == b.hours && a.minutes == b.minutes &&
           a.seconds == b.seconds && a.negative == b.negative;
}

// Built on the first call and shared by the tests afterwards. Each entry plants a known value,
// runs its look-up and sets kept by comparing the output with that value, so kept turns false as
// soon as something different was written.
const std::vector<Getter>& getters() {
    static const std::vector<Getter> all = {
        {"String",
         [](ConfReader& r, const std::string& p, bool& kept) {
             std::string v = "old";
             int rc = r.getString(p, v, true, true);
             kept = v == "old";
             return rc;
         }},
        {"Bool",
         [](ConfReader& r, const std::string& p, bool& kept) {
             bool v = true;
             int rc = r.getBool(p, v);
             kept = v;
             return rc;
         }},
        {"Integer",
         [](ConfReader& r, const std::string& p, bool& kept) {
             long v = 77;
             int rc = r.getInteger(p, v);
             kept = v == 77;
             return rc;
         }},
        {"Real",
         [](ConfReader& r, const std::string& p, bool& kept) {
             double v = 7.5;
             int rc = r.getReal(p, v);
             kept = v == 7.5;
             return rc;
         }},
        {"DirName",
         [](ConfReader& r, const std::string& p, bool& kept) {
             std::string v = "old";
             int rc = r.getDirName(p, v);
             kept = v == "old";
             return rc;
         }},
        {"FileName",
         [](ConfReader& r, const std::string& p, bool& kept) {
             std::string v = "old";
             int rc = r.getFileName(p, v);
             kept = v == "old";
             return rc;
         }},
        {"DateTime",
         [](ConfReader& r, const std::string& p, bool& kept) {
             // No field is seeded with zero or false, so an output that was merely reset before
             // the look-up failed would also show up as changed.
             DateTimeT v{{1, 2, 3, 4}, {5, 6, 7, true}}, old = v;
             int rc = r.getDateTime(p, v);
             kept = same(v, old);
             return rc;
         }},
        {"Date",
         [](ConfReader& r, const std::string& p, bool& kept) {
             DateT v{1, 2, 3, 4}, old = v;
             int rc = r.getDate(p, v);
             kept = same(v, old);
             return rc;
         }},
        {"Time",
         [](ConfReader& r, const std::string& p, bool& kept) {
             TimeT v{5, 6, 7, true}, old = v;
             int rc = r.getTime(p, v);
             kept = same(v, old);
             return rc;
         }},
        {"TimeSpan",
         [](ConfReader& r, const std::string& p, bool& kept) {
             SpanT v{1, 2, 3, 4, true}, old = v;
             int rc = r.getTimeSpan(p, v);
             kept = same(v, old);
             return rc;
         }},
        {"NetworkAddress",
         [](ConfReader& r, const std::string& p, bool& kept) {
             std::string v = "old";
             int rc = r.getNetworkAddress(p, v);
             kept = v == "old";
             return rc;
         }},
        {"NetworkIP",
         [](ConfReader& r, const std::string& p, bool& kept) {
             long v = 77;
             int rc = r.getNetworkIP(p, v);
             kept = v == 77;
             return rc;
         }},
        {"NetworkPort",
         [](ConfReader& r, const std::string& p, bool& kept) {
             unsigned short v = 77;
             int rc = r.getNetworkPort(p, v);
             kept = v == 77;
             return rc;
         }},
    };
    return all;
}

// Failing look-ups return their code for every getter and never touch the output.
TEST_F(ConfReaderTest, FailingLookUpsLeaveTheOutputAlone) {
    // The first object has no type, the next three are Integers with a defective reference, and
    // the last has a type word that none of the getters asks for, so each of them must answer 3
    // for it.
    ASSERT_TRUE(
        load("untyped () = \"x\" {}\n"
             "ghost (Integer) = \"${missing.object}\" {}\n"
             "hollow (Integer) = \"${untyped}\" {}\n"
             "open (Integer) = \"${untyped\" {}\n"
             "wrong (Mystery) = \"1\" {}\n"));
    // Proves that the object exists, so the code 1 expected below means a missing type and not a
    // missing object.
    EXPECT_TRUE(reader->verify("untyped"));
    for (const Getter& g : getters()) {
        // Five paths against thirteen getters make 65 look-ups. "untyped.x" has an existing parent
        // but no such child, and the empty path names no object; both give 2, like a plainly
        // absent name.
        struct {
            std::string path;
            int code;
        } cases[] = {{"untyped", 1}, {"absent", 2}, {"wrong", 3}, {"", 2}, {"untyped.x", 2}};
        for (const auto& c : cases) {
            bool kept = false;
            EXPECT_EQ(g.call(*reader, c.path, kept), c.code) << g.type << " " << c.path;
            EXPECT_TRUE(kept) << g.type << " " << c.path;
        }
    }
    // Reference failures are reported for the object that holds the reference.
    long n = 5;
    // The three look-ups share n, and the check after them shows that none wrote to it. The codes
    // separate a missing target (2), a target without a type (1) and a "${" that is never closed
    // (6).
    EXPECT_EQ(reader->getInteger("ghost", n), 2);
    EXPECT_TRUE(debugged("ConfReader: Found, but reference inside value was not."));
    EXPECT_EQ(reader->getInteger("hollow", n), 1);
    EXPECT_TRUE(debugged("ConfReader: Found, but reference inside value didn't have a value."));
    EXPECT_EQ(reader->getInteger("open", n), 6);
    // The parameter is the path that was asked for. Only code 6 is logged as error 3; the other
    // two reference failures are checked through debug lines.
    EXPECT_EQ(errorParams(3), std::vector<std::string>{"open"});
    EXPECT_EQ(n, 5);
    // Left behind by the loop above, when the Integer getter was run against "wrong".
    EXPECT_TRUE(debugged("ConfReader: Found, but type is \"Mystery\", not \"Integer\"."));
}

TEST_F(ConfReaderTest, ConversionsOfTheFinalText) {
    // Each object isolates one conversion rule. After C++ escaping, the dir line holds two slashes
    // and four backslashes in the file.
    ASSERT_TRUE(
        load("v () = \"\" {\n"
             "  upper (Bool) = \"TRUE\" {}\n"
             "  yes (Bool) = \"true\" {}\n"
             "  int (Integer) = \"  42abc\" {}\n"
             "  huge (Integer) = \"99999999999999999999999\" {}\n"
             "  port (NetworkPort) = \"70000\" {}\n"
             "  dir (DirName) = \"a//b\\\\\\\\c\" {}\n"
             "  empty-dir (DirName) = \"\" {}\n"
             "  file (FileName) = \"/x//y.log\" {}\n"
             "  padded (String) = \"  MiXed \" {}\n"
             "  bad-span (TimeSpan) = \"1D\" {}\n"
             "  bad-date (Date) = \"20\" {}\n"
             "  bad-time (Time) = \"x\" {}\n"
             "  bad-when (DateTime) = \"2003-01-05\" {}\n"
             "}\n"));
    bool b = false;
    // Only the lower-case spelling is accepted: "TRUE" gives code 4 and leaves b false, while
    // "true" on the next object succeeds.
    EXPECT_EQ(reader->getBool("v.upper", b), 4);
    EXPECT_FALSE(b);
    EXPECT_EQ(reader->getBool("v.yes", b), 0);
    EXPECT_TRUE(b);
    long n = 0;
    // Leading blanks are skipped and the conversion stops at the first character that is not a
    // digit, so "  42abc" reads as 42 with code 0 and not as an error.
    EXPECT_EQ(reader->getInteger("v.int", n), 0);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(reader->getInteger("v.huge", n), 0);
    EXPECT_GT(n, 0);  // saturates instead of overflowing
    unsigned short port = 0;
    EXPECT_EQ(reader->getNetworkPort("v.port", port), 0);
    // The value is reduced to 16 bits: 70000 - 65536 = 4464 is returned with code 0, so callers
    // get no sign that the number was out of range.
    EXPECT_EQ(port, 70000 % 65536);
    std::string s = "old";
    EXPECT_EQ(reader->getDirName("v.dir", s), 0);
    // Runs of slashes and of backslashes each shrink to a single "/", and a closing one is added.
    EXPECT_EQ(s, "a/b/c/");
    // An empty directory name stays empty. Adding the separator here would turn "not set" into
    // "/", the root directory.
    EXPECT_EQ(reader->getDirName("v.empty-dir", s), 0);
    EXPECT_EQ(s, "");
    // A file name has its separators reduced in the same way but gets none at the end.
    EXPECT_EQ(reader->getFileName("v.file", s), 0);
    EXPECT_EQ(s, "/x/y.log");
    // The two flags work independently: trimming alone keeps the capitals, lower-casing alone
    // keeps the blanks.
    EXPECT_EQ(reader->getString("v.padded", s, true, false), 0);
    EXPECT_EQ(s, "MiXed");
    EXPECT_EQ(reader->getString("v.padded", s, false, true), 0);
    EXPECT_EQ(s, "  mixed ");
    // Maps a getter's type word to an object whose text that getter cannot read. The loop below
    // runs only the getters found here and skips the rest. The DateTime text fails because it has
    // a date but no time.
    const std::map<std::string, std::string> unreadable = {{"TimeSpan", "v.bad-span"},
                                                           {"Date", "v.bad-date"},
                                                           {"Time", "v.bad-time"},
                                                           {"DateTime", "v.bad-when"}};
    for (const Getter& g : getters()) {
        const auto it = unreadable.find(g.type);
        if (it == unreadable.end()) continue;
        const std::string& path = it->second;
        bool kept = false;
        EXPECT_EQ(g.call(*reader, path, kept), 5) << g.type;
        EXPECT_TRUE(kept) << g.type;
    }
}

TEST_F(ConfReaderTest, ReferencesResolveToTheFirstObjectAndDirNamesGetASeparator) {
    // "twice" refers to "name" before the file declares it, which works because references are
    // resolved at look-up time and not while parsing.
    ASSERT_TRUE(
        load("nesk () = \"\" { archive-dir (DirName) = \"/a/b\" {} }\n"
             "logs (String) = \"${nesk.archive-dir}logs\" {}\n"
             "twice (String) = \"${name}-${name}/${nesk.archive-dir}\" {}\n"
             "name (String) = \"first\" {}\n"
             "name (String) = \"second\" { only (String) = \"x\" {} }\n"
             "nested (String) = \"<${twice}>\" {}\n"));
    std::string s;
    EXPECT_EQ(reader->getString("logs", s), 0);
    // The stored "/a/b" has no final slash; it is added when the DirName is embedded, so "logs"
    // can follow directly.
    EXPECT_EQ(s, "/a/b/logs");
    EXPECT_EQ(reader->getString("name", s), 0);
    EXPECT_EQ(s, "first");
    EXPECT_EQ(reader->getString("twice", s), 0);
    // The double slash is intended: one comes from the text of "twice", the other starts "/a/b/",
    // and a String is not cleaned up like a DirName.
    EXPECT_EQ(s, "first-first//a/b/");
    // Takes four substitutions: "twice" itself, then the two "name" references and the directory
    // inside it.
    EXPECT_EQ(reader->getString("nested", s), 0);
    EXPECT_EQ(s, "<first-first//a/b/>");
    // The second "name" is never reached, not even for its children.
    EXPECT_FALSE(reader->verify("name.only"));
    EXPECT_EQ(reader->getString("name.only", s), 2);
}

TEST_F(ConfReaderTest, ReferenceCyclesStopWithCodeSix) {
    // Covers a cycle over two objects, one object that names itself, and one that names itself
    // twice. In "grow" each resolved reference leaves one more open than before. The limit counts
    // substitutions over the whole look-up and not nesting depth, so even this case ends after 64
    // steps instead of doubling at each level.
    ASSERT_TRUE(
        load("a (String) = \"${b}\" {}\n"
             "b (String) = \"x${a}\" {}\n"
             "self (DirName) = \"${self}/sub\" {}\n"
             "grow (String) = \"${grow}${grow}\" {}\n"));
    for (const char* path : {"a", "b", "self", "grow"}) {
        // Without this, errorParams(3) would find the record of the previous path first.
        messenger->records.clear();
        std::string s = "old";
        // Calls the common look-up directly and so has to pass the declared type. The comparison
        // goes through std::string because comparing two char pointers would compare addresses.
        EXPECT_EQ(reader->getType(path, path == std::string("self") ? "DirName" : "String", s), 6)
            << path;
        EXPECT_EQ(s, "old");
        EXPECT_EQ(errorParams(3), std::vector<std::string>{path});
    }
}

TEST_F(ConfReaderTest, CommentsAreSkippedLikeWhiteSpace) {
    // Puts comments of all three kinds between the tokens of one object, with both "\r\n" and "\n"
    // line ends. A block comment still open at the end of the text is accepted here.
    ASSERT_TRUE(
        load("# leading comment\r\n"
             "// another\r\n"
             "/* a block\n   over lines */ top # name\n"
             "( /* type */ String // here\n ) # before =\n = // value next\n"
             "\"v#1 // not a comment\" /* x */ { # children\n"
             "  inner(Integer)=\"3\"{}// trailing\n"
             "}\n"
             "/* unterminated at the end"));
    EXPECT_FALSE(anyError());
    std::string s;
    EXPECT_EQ(reader->getString("top", s), 0);
    // Inside quotes, "#" and "//" are ordinary characters and stay in the value.
    EXPECT_EQ(s, "v#1 // not a comment");
    long n = 0;
    EXPECT_EQ(reader->getInteger("top.inner", n), 0);
    EXPECT_EQ(n, 3);
}

TEST_F(ConfReaderTest, SyntaxErrorsReportTheLineAndKeepCompletedObjects) {
    const struct {
        const char* text;
        const char* debug;
        int line;
        // Paths that must still be found after the error, and below them those that must not.
        std::vector<const char*> kept;
        std::vector<const char*> lost;
    } cases[] = {
        {"a (String) \"x\" {}\n", "ConfReader: Missing '='.", 1, {}, {"a"}},
        {"a (String) = \"1\" {}\nb (String) = \"2\" {}\n\nc String) = \"3\" {}\n",
         "ConfReader: Missing '('.",
         4,
         {"a", "b"},
         {"c"}},
        {"a (String = \"1\" {}\n", "ConfReader: Missing ')'.", 1, {}, {"a"}},
        {"a (String) = \"1\"\n\n b (String) = \"2\" {}", "ConfReader: Missing '{'.", 3, {}, {"a"}},
        // An error inside a block loses the block's object with the children read so far.
        {"ok () = \"\" {}\np () = \"\" {\n c (String) = \"1\" {}\n d }\n",
         "ConfReader: Missing '('.",
         4,
         {"ok"},
         {"p", "p.c"}},
        // The comment is skipped; the "(" after it is taken as a name, so the brace fails.
        {"a () = \"\" { # c\n ( }", "ConfReader: Missing '('.", 2, {}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(load(c.text));
        EXPECT_TRUE(debugged(c.debug));
        const std::vector<std::string> p = errorParams(2);
        // Ends the test if the parameters are missing, because the next two lines index into them.
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], dir + "/nesk.conf");
        // The same for every case: the line number is not a parameter of error 2 and has to be
        // searched for in the debug text below.
        EXPECT_EQ(p[1], "1.1");
        bool lineLogged = false;
        for (const MessageT& m : messenger->records) {
            // The message is recognised by its fixed beginning and by the line number at its end;
            // what lies between is not compared. The size check must come before compare(),
            // because a shorter text would make the start position wrap around and compare() would
            // throw.
            const std::string suffix = ", line " + std::to_string(c.line) + ".";
            if (!m.isLog &&
                m.text.rfind("ConfReader: Configuration: Error in conf file.", 0) == 0 &&
                m.text.size() > suffix.size() &&
                m.text.compare(m.text.size() - suffix.size(), suffix.size(), suffix) == 0)
                lineLogged = true;
        }
        EXPECT_TRUE(lineLogged);
        EXPECT_FALSE(debugged("ConfReader: DOM tree built."));
        for (const char* k : c.kept) EXPECT_TRUE(reader->verify(k)) << k;
        for (const char* l : c.lost) EXPECT_FALSE(reader->verify(l)) << l;
    }
}

TEST_F(ConfReaderTest, UnclosedBracesAndEmptyValuesAreAccepted) {
    // Also shows that a value may stand in single quotes or, like 7, without quotes. The blocks of
    // "a" and "b" are never closed, yet both objects stay reachable with the children completed so
    // far.
    ASSERT_TRUE(
        load("a () = \"\" {\n  b (String) = '' {\n    c (Integer) = 7 {}\n"
             "  d (String) = \"half"));  // d is incomplete and dropped
    EXPECT_TRUE(debugged("ConfReader: DOM tree built."));
    long n = 0;
    EXPECT_EQ(reader->getInteger("a.b.c", n), 0);
    EXPECT_EQ(n, 7);
    // Seeded with other text, so the empty result proves that an empty value is written and
    // reported as success.
    std::string s = "old";
    EXPECT_EQ(reader->getString("a.b", s), 0);
    EXPECT_EQ(s, "");
    EXPECT_FALSE(reader->verify("a.b.d"));
    // A stray closing brace at the top ends the reading there.
    ASSERT_TRUE(load("x (String) = \"1\" {}\n}\ny (String) = \"2\" {}\n"));
    EXPECT_TRUE(reader->verify("x"));
    EXPECT_FALSE(reader->verify("y"));
}

TEST_F(ConfReaderTest, FileErrorsKeepThePreviousTree) {
    ASSERT_TRUE(load("keep (String) = \"1\" {}"));
    // Drops the messages of the successful load, so the error found next belongs to the missing
    // file.
    messenger->records.clear();
    const std::string missing = dir + "/absent.conf";
    // Calls buildDOM directly, since load() would create the file first.
    EXPECT_FALSE(reader->buildDOM(missing));
    const std::vector<std::string> p = errorParams(1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], missing);
    // Only the leading "41." is fixed; the rest of the code is printed if the check fails.
    EXPECT_EQ(p[1].rfind("41.", 0), 0u) << p[1];
    EXPECT_TRUE(reader->verify("keep"));
    messenger->records.clear();
    EXPECT_FALSE(reader->buildDOM(dir));  // a directory is no file
    // at() throws when no parameters were logged, where an index would read past the end of an
    // empty list.
    EXPECT_EQ(errorParams(1).at(0), dir);
    EXPECT_TRUE(reader->verify("keep"));
    // A second file that can be read replaces the whole tree.
    ASSERT_TRUE(load("other (String) = \"2\" {}"));
    EXPECT_FALSE(reader->verify("keep"));
    EXPECT_TRUE(reader->verify("other"));
    // An empty file gives an empty tree.
    ASSERT_TRUE(load(""));
    EXPECT_FALSE(reader->verify("other"));
}

TEST_F(ConfReaderTest, PathsAreSplitAtDotsFromTheRoot) {
    // "b" exists below "a" and "B" at the top, so a search that ignored case or did not start at
    // the root would wrongly find "b".
    ASSERT_TRUE(
        load("a () = \"\" { b () = \"\" { c (String) = \"x\" {} } }\n"
             "B (String) = \"y\" {}\n"));
    EXPECT_TRUE(reader->verify("a.b.c"));
    EXPECT_TRUE(reader->verify("a.b."));  // nothing after the last dot: that object
    // An empty part before or between dots is taken as a name that no object has; only an empty
    // part at the very end is ignored.
    EXPECT_FALSE(reader->verify("a..b"));
    EXPECT_FALSE(reader->verify("b"));  // names are case-sensitive
    EXPECT_FALSE(reader->verify(".a"));
    // The entry already in the list must survive, because the names are appended and not assigned.
    std::list<std::string> names{"kept"};
    EXPECT_TRUE(reader->getSubObjects("a", names));
    EXPECT_EQ(names, (std::list<std::string>{"kept", "b"}));
    EXPECT_FALSE(reader->getSubObjects("zzz", names));
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(reader->findObject("a.b.c"), nullptr);
    EXPECT_EQ(reader->findObject("a.b.c")->getValueType(), "String");
}

TEST_F(ConfReaderTest, AddedTextJoinsTheNamedObject) {
    // New objects go behind the existing children, as the order of the two names shows.
    ASSERT_TRUE(load("a () = \"\" { first (String) = \"1\" {} }"));
    EXPECT_TRUE(reader->add2DOM("a", "second (String) = \"2\" {}"));
    std::list<std::string> names;
    reader->getSubObjects("a", names);
    EXPECT_EQ(names, (std::list<std::string>{"first", "second"}));
    // The text lacks its "=", so nothing of it may remain in the tree; the last line of the test
    // looks for the leftover.
    EXPECT_FALSE(reader->add2DOM("a", "broken (String) {}"));
    EXPECT_FALSE(reader->add2DOM("nowhere", "x () = \"\" {}"));
    // An empty path means the root, so the object is then found under its bare name.
    EXPECT_TRUE(reader->add2DOM("", "top (Bool) = \"true\" {}"));
    bool b = false;
    EXPECT_EQ(reader->getBool("top", b), 0);
    EXPECT_TRUE(b);
    EXPECT_FALSE(reader->verify("a.broken"));
}

// Nests 200000 blocks, about 1.2 MB of text. Parsing or freeing this with one function call per
// level could exhaust the stack, so the test guards both against being made recursive. None of the
// blocks is closed, which relies on lenient reading. The tree is released only in TearDown, so a
// crash there belongs to this test as well.
TEST_F(ConfReaderTest, DeeplyNestedInputIsParsedAndReleased) {
    std::string text;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) text += "n()=x{";
    ASSERT_TRUE(load(text));
    EXPECT_TRUE(reader->verify("n.n.n.n"));
}

// Uses the records as SetUp left them; calling load() first would clear the "Created." line.
// TearDown later calls setNull again on the pointer emptied here.
TEST_F(ConfReaderTest, LogsCreationAndDestruction) {
    EXPECT_TRUE(debugged("ConfReader: Created."));
    reader.setNull();
    EXPECT_TRUE(debugged("ConfReader: Destroyed."));
}

TEST_F(ConfReaderTest, StrictReadingRefusesWhatTheLenientOneAccepts) {
    const struct {
        const char* text;
        // Part of the expected problem() text; the match may lie anywhere in it.
        const char* problem;
    } cases[] = {
        {"a () = \"\" {\n  b (String) = '' {\n", "expected '}' closing block \"b\" before the end"},
        {"a (String) = \"1\" {}\ngarbage\n", "object \"garbage\" is incomplete"},
        {"a (String) = \"1\" {}\n}\n", "line 2: '}' without an open block"},
        {"a (String) \"x\" {}\n", "line 1: expected '='"},
    };
    // Stays in force for all later loads of this reader, so one call before the loop is enough.
    reader->setStrict(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messenger->records.clear();
        EXPECT_FALSE(load(c.text));
        EXPECT_NE(reader->problem().find(c.problem), std::string::npos) << reader->problem();
        // The caller reports it: no error 2 of the reader's own.
        EXPECT_FALSE(anyError());
    }
    // Well-formed text still loads in strict mode, and the success clears the problem text left by
    // the last failing case.
    EXPECT_TRUE(load("a () = \"\" { b (String) = \"1\" {} }\n"));
    EXPECT_EQ(reader->problem(), "");
}

}  // namespace
}  // namespace Quelto
