// Temporary event store (ordering, completion, failures, refused product names) and the
// builder's file access.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::NESK;
typedef NESK::Event Event;

namespace {

// SRC_ZDR is neither of the two sources loadTemp takes table entries from, so an event built here
// can be completed from polls but never completes another. A test that needs a poll event changes
// the source afterwards.
Event makeEvent(int32_t time, NESK::EventType type, const std::string& feature = "",
                const std::string& user = "") {
    Event e;
    e.time = time;
    e.type = type;
    e.feature = feature;
    e.user = user;
    e.source = NESK::SRC_ZDR;
    return e;
}

// With SRC_POLL and a non-empty version, this event meets the condition under which loadTemp
// enters version, count and vendor in its table.
Event pollStatus(int32_t time, const std::string& feature, const std::string& version,
                 uint32_t issued, const std::string& vendor) {
    Event e = makeEvent(time, NESK::STATUS, feature);
    e.source = NESK::SRC_POLL;
    e.version = version;
    e.issued = issued;
    e.vendor = vendor;
    return e;
}

// A file that cannot be opened gives an empty string, not a failure. Binary mode keeps the bytes
// as stored, which matters where a test looks at the first bytes of a file.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Gives each test its own directory, log file and NESK object, so the counts of log messages and
// the directory listings start from nothing.
class NESKStore : public ::testing::Test {
  protected:
    std::string dir;
    std::unique_ptr<NESK> nesk;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nesk_store_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Set before NESK is constructed, so that the path is already in place during
        // construction. The last argument replaces the value left by the previous test, whose
        // directory is gone.
        setenv("QUELTO_CONF", (dir + "/quelto.conf").c_str(), 1);
        nesk.reset(new NESK);
        // The trailing slash is required: tempFileName joins tempDir and "nesk_" without adding
        // one.
        nesk->tempDir = dir + "/temp/";
        nesk->loggerParams.logDir = dir + "/";
        nesk->loggerParams.logFile = "unit.log";
        // The application and module numbers become the prefix of the message codes the tests
        // search for: message 11 appears as "(23.27.11)".
        nesk->loggerParams.application = 23;
        nesk->loggerParams.module = 27;
        ASSERT_TRUE(Quelto::LoggerSetup::setupLogger(nesk->loggerParams));
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
    }

    void TearDown() override {
        // The object goes first, so that it no longer holds files in the directory when that is
        // deleted.
        nesk.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string logText() const { return readAll(dir + "/unit.log"); }

    // Closes the files but keeps their map entries, because loadTemp finds the file name through
    // the entry and then opens the file again for reading.
    void closeTemp() {
        for (auto& entry : nesk->tempFiles) entry.second->close();
    }

    // Takes events through the whole path: save, close, load. The map entry outlives the call, so
    // each call within a test uses a new product name; otherwise the list could mix two sets of
    // events. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    NESK::EventList saveAndLoad(const std::vector<Event>& events, const std::string& product) {
        for (const Event& e : events) nesk->saveTemp(product, e);
        closeTemp();
        NESK::EventList loaded;
        EXPECT_TRUE(nesk->loadTemp(product, loaded));
        return loaded;
    }
};

}  // namespace

// At time 100 the expected order is CHANGE (1), POLLEND (6), STATUS (2), so rank does not follow
// the enum's numbers. Users a and b have equal rank and stay in write order, because insertEvent
// steps past events that compare equal.
TEST_F(NESKStore, LoadsInStreamOrderKeepingWriteOrderForEqualRank) {
    Event pollEnd = makeEvent(100, NESK::POLLEND);
    pollEnd.source = NESK::SRC_POLL;
    std::vector<Event> written = {
        pollEnd,
        makeEvent(100, NESK::CHANGE, "f", "a"),
        makeEvent(50, NESK::STATUS, "f", "s"),
        makeEvent(100, NESK::CHANGE, "f", "b"),
        makeEvent(100, NESK::STATUS, "f", "c"),
        makeEvent(20, NESK::CHANGE, "f", "first"),
    };
    NESK::EventList loaded = saveAndLoad(written, "prod");
    std::vector<std::string> order;
    for (const Event& e : loaded)
        order.push_back(std::to_string(e.time) + ":" + std::to_string(e.type) + ":" + e.user);
    EXPECT_EQ(order, (std::vector<std::string>{"20:1:first", "50:2:s", "100:1:a", "100:1:b",
                                               "100:6:", "100:2:c"}));
}

TEST_F(NESKStore, CompletesLogEventsFromPolls) {
    // A log CHANGE after a poll of its feature takes the poll's version, count and vendor.
    {
        // The log event carries a vendor of its own to show that completion overwrites it:
        // fillFrom sets all three fields whenever the version is empty.
        Event change = makeEvent(200, NESK::CHANGE, "F", "u");
        change.vendor = "logvendor";
        NESK::EventList l =
            saveAndLoad({pollStatus(100, "F", "2.0", 10, "pollvendor"), change}, "a");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.back().version, "2.0");
        EXPECT_EQ(l.back().issued, 10u);
        EXPECT_EQ(l.back().vendor, "pollvendor");
    }
    // Stored before the poll: completed by the back-fill walk.
    {
        // The CHANGE is loaded while the table is empty, so the fill position stays on it. The
        // poll then enters F in the table and the walk gives the waiting event 2.0 and 10.
        NESK::EventList l = saveAndLoad(
            {makeEvent(100, NESK::CHANGE, "F", "u"), pollStatus(200, "F", "2.0", 10, "v")}, "b");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.front().version, "2.0");
        EXPECT_EQ(l.front().issued, 10u);
    }
    // The first version seen for a feature wins.
    {
        // The second poll finds F already in the table and leaves the entry alone, so the CHANGE
        // at 120 gets 1.0 and 5, not 2.0 and 7.
        NESK::EventList l =
            saveAndLoad({pollStatus(100, "F", "1.0", 5, "v"), pollStatus(110, "F", "2.0", 7, "v"),
                         makeEvent(120, NESK::CHANGE, "F", "u")},
                        "c");
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l.back().version, "1.0");
        EXPECT_EQ(l.back().issued, 5u);
    }
    // An unknown feature stops the back-fill walk; the final walk completes what follows it.
    {
        // When the poll arrives, the walk stops at X, which has no entry, and F behind it stays
        // incomplete. The final walk passes X by and completes F.
        NESK::EventList l = saveAndLoad(
            {makeEvent(100, NESK::CHANGE, "X", "u"), makeEvent(110, NESK::CHANGE, "F", "u"),
             pollStatus(120, "F", "2.0", 3, "v")},
            "d");
        ASSERT_EQ(l.size(), 3u);
        NESK::EventList::iterator it = l.begin();
        EXPECT_EQ(it->feature, "X");
        EXPECT_EQ(it->version, "");
        ++it;
        EXPECT_EQ(it->feature, "F");
        EXPECT_EQ(it->version, "2.0");
    }
    // Only poll events fill the table: a log event with a version does not.
    {
        Event logged = makeEvent(100, NESK::STATUS, "F", "u");
        logged.version = "9.9";
        NESK::EventList l = saveAndLoad({logged, makeEvent(120, NESK::CHANGE, "F", "v")}, "e");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.back().version, "");
    }
}

// The names contain the field separator, the line end and the backslash, one of them as the last
// character of a field. The plain second event shows that the reader is still in step after the
// difficult record.
TEST_F(NESKStore, NamesWithSeparatorsSurviveTheRoundTrip) {
    Event e = makeEvent(100, NESK::CHANGE, "fe;at", "us;er\\s");
    e.host = "ho\nst";
    e.vendor = "v\\";
    e.used = 1;
    NESK::EventList l = saveAndLoad({e, makeEvent(101, NESK::CHANGE, "g", "plain")}, "p");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(l.front().equal(e));
    EXPECT_EQ(l.back().user, "plain");
    EXPECT_EQ(l.back().time, 101);
}

TEST_F(NESKStore, LoadFailures) {
    NESK::EventList l;
    // No event was saved for this product, so it has no map entry and loadTemp reports message 11
    // before it tries to open a file.
    EXPECT_FALSE(nesk->loadTemp("never-saved", l));
    EXPECT_NE(logText().find("(23.27.11)"), std::string::npos);

    // The file disappeared before loading.
    nesk->saveTemp("lost", makeEvent(1, NESK::CHANGE, "f", "u"));
    closeTemp();
    std::string name = nesk->tempFileName("lost");
    // The map entry survives the unlink, so the failure comes from opening the file and not from
    // the missing-entry check.
    ASSERT_EQ(unlink(name.c_str()), 0);
    EXPECT_FALSE(nesk->loadTemp("lost", l));
    EXPECT_NE(logText().find("Failed to open \"" + name + "\""), std::string::npos);

    // A short record ends loading; the events before it stay.
    nesk->saveTemp("short", makeEvent(5, NESK::CHANGE, "f", "u"));
    closeTemp();
    {
        // Appended after the close, so the three-field line follows the valid record. That record
        // is already in the list when parsing fails, hence one event and a false result.
        std::ofstream f(nesk->tempFileName("short"), std::ios::app);
        f << "1;2;3\n";
    }
    NESK::EventList partial;
    EXPECT_FALSE(nesk->loadTemp("short", partial));
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial.front().time, 5);
    EXPECT_NE(logText().find("Failed to read event from"), std::string::npos);
}

// Each name is saved twice because the set of rejected products lets just the first refusal reach
// the log: ten calls, five errors.
TEST_F(NESKStore, InvalidProductsAreRefusedAndStoreNothing) {
    const std::vector<std::string> bad = {"../../escape", "", "..", "a/b", "line\nbreak"};
    for (const std::string& p : bad) {
        nesk->saveTemp(p, makeEvent(1, NESK::CHANGE, "f", "u"));
        nesk->saveTemp(p, makeEvent(2, NESK::CHANGE, "f", "u"));
    }
    EXPECT_TRUE(nesk->tempFiles.empty());
    // Nothing but the log (and the settings store) was written anywhere below dir.
    std::string listing;
    {
        // Lists the whole tree, not just the temporary directory, since a name with ".." could
        // lead a path elsewhere below dir. The two searches that follow cover both the name itself
        // and the usual file prefix.
        FILE* p = popen(("cd '" + dir + "' && find . -mindepth 1 | sort").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) listing += buffer;
        pclose(p);
    }
    EXPECT_EQ(listing.find("escape"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("nesk_"), std::string::npos) << listing;
    std::string log = logText();
    // One error per refused name, not per event; control bytes are shown escaped.
    EXPECT_EQ(occurrences(log, "(23.27.12)"), bad.size()) << log;
    EXPECT_NE(log.find("line\\x0Abreak"), std::string::npos) << log;
}

TEST_F(NESKStore, InsertEventWithoutInsertingFindsThePlace) {
    NESK::EventList l;
    NESK::EventList::iterator hint = l.end();
    nesk->insertEvent(l, makeEvent(10, NESK::STATUS), hint, false);
    ASSERT_EQ(l.size(), 1u);  // an empty list always receives the event
    // The hint is on 10, so the walk moves forward to the end and 30 goes there. For 20 it steps
    // back from 30 to 10, then forward again to land between them.
    nesk->insertEvent(l, makeEvent(30, NESK::STATUS), hint, true);
    nesk->insertEvent(l, makeEvent(20, NESK::STATUS), hint, true);
    ASSERT_EQ(l.size(), 3u);
    // Starting from the front tests the forward walk: it passes 10 and the equal 20 and stops at
    // 30. With insertion off, the hint is the sole result.
    hint = l.begin();
    nesk->insertEvent(l, makeEvent(20, NESK::STATUS), hint, false);
    EXPECT_EQ(l.size(), 3u);
    ASSERT_NE(hint, l.end());
    EXPECT_EQ(hint->time, 30);  // after the equal-ranked event at 20
    hint = l.begin();
    nesk->insertEvent(l, makeEvent(99, NESK::STATUS), hint, false);
    EXPECT_EQ(hint, l.end());
    // From the end the walk must step back before it may compare anything. It passes 30, 20 and
    // 10, and the new event becomes the first.
    hint = l.end();
    nesk->insertEvent(l, makeEvent(5, NESK::STATUS), hint, true);
    EXPECT_EQ(hint, l.begin());
    EXPECT_EQ(l.front().time, 5);
}

TEST_F(NESKStore, ReadLineSkipsBlankLinesAndTrims) {
    std::string path = dir + "/in/plain.in";
    std::string gzPath = dir + "/in/packed.in.gz";
    ASSERT_TRUE(nesk->openFile(path, false).get() != nullptr);  // creates the directory
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        // Holds empty, space-only and tab-only lines, a padded line with a carriage return, and a
        // last blank piece without a line end, which must count as the end of input and not as an
        // empty line.
        f << "\n   \n  first line  \r\n\t\nsecond\n   ";
    }
    {
        gzFile g = gzopen(gzPath.c_str(), "wb");
        ASSERT_NE(g, nullptr);
        // The last line has no line end and must still be returned.
        gzputs(g, "one\n\n  two  \nthree");
        gzclose(g);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {path, {"first line", "second"}},
        {gzPath, {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        Quelto::SmartPointer<Quelto::FileBase> file = nesk->openFile(c.first, true);
        ASSERT_FALSE(file.isNull()) << c.first;
        std::vector<std::string> got;
        std::string line;
        while (nesk->readLine(file, line)) got.push_back(line);
        EXPECT_EQ(got, c.second) << c.first;
        EXPECT_FALSE(nesk->readLine(file, line));
    }
    // Reaching the end of either file is not an error.
    EXPECT_EQ(logText().find("(23.27.03)"), std::string::npos) << logText();

    std::string blank = dir + "/in/blank.in";
    {
        std::ofstream f(blank);
        f << "  \n\n \t \n";
    }
    std::string line;
    EXPECT_FALSE(nesk->readLine(nesk->openFile(blank, true), line));

    // This check comes last because it logs message 3, whose absence is asserted above for normal
    // ends of file.
    EXPECT_TRUE(nesk->openFile(dir + "/in/missing.in", true).isNull());
    EXPECT_NE(logText().find("(23.27.03)"), std::string::npos);
}

TEST_F(NESKStore, DumpsOnlyAtLevelFive) {
    Event e = makeEvent(1078660800, NESK::CHANGE, "f", "dumpuser");
    NESK::EventList stream = {e, e};
    nesk->products["p"].usage["k"] = e;
    // Indexing creates the product with no usage entries, so debugStatus also runs on an empty
    // one.
    nesk->products["empty"];
    // The order matters: 6 must follow 4, so that its refusal leaves a silent level in force.
    // After 5 it would repeat the dumps and double the counts.
    for (int level : {4, 6, 5}) {
        Quelto::LoggerUnit::setGlobalDebugLevel(level);
        nesk->debugEvent("single", e);
        nesk->debugEventStream("Loaded", "p", stream);
        nesk->debugEventStream("Nothing", "p", NESK::EventList());
        nesk->debugStatus("p");
        nesk->debugStatus("empty");
    }
    Quelto::LoggerUnit::setGlobalDebugLevel(0);
    std::string log = logText();
    // Level 6 is refused by the logger and leaves level 4 in force: nothing is dumped there.
    EXPECT_EQ(occurrences(log, "single: CHANGE   :2004-03-07T12:00:00Z"), 1u) << log;
    EXPECT_EQ(occurrences(log, "Loaded (p):"), 1u);
    EXPECT_EQ(occurrences(log, "Nothing (p):"), 1u);
    EXPECT_EQ(occurrences(log, "stream: CHANGE   :"), 2u);
    EXPECT_EQ(occurrences(log, "status: CHANGE   :"), 1u);
    // One from the single event, two from the stream and one from the status dump.
    EXPECT_EQ(occurrences(log, "dumpuser"), 4u);
}

TEST_F(NESKStore, LeftoverTemporaryFileIsReplaced) {
    // A gzip-compressed file left at the temporary name by an earlier run.
    std::string name = nesk->tempFileName("left");
    ASSERT_FALSE(nesk->openFile(name, false).isNull());  // creates the directory
    // Written straight to disk, so the product has no map entry yet and saveTemp takes the branch
    // that removes the old file.
    gzFile g = gzopen(name.c_str(), "wb");
    ASSERT_NE(g, nullptr);
    // A record with time 1: if the old content survived, the load would fail or return more than
    // the one event expected.
    gzputs(g, "1;0;old;;;0;;;0;0;1;1;0\n");
    gzclose(g);
    // A very long field checks that a record is written and read back whole, without being cut or
    // split.
    std::string longUser(9000, 'u');
    NESK::EventList l = saveAndLoad({makeEvent(7, NESK::CHANGE, "f", longUser)}, "left");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l.front().user, longUser);
    // The record begins with its time, 7, whereas a gzip file would begin with the bytes 1F 8B.
    EXPECT_EQ(readAll(name).substr(0, 2), "7;");  // written as a plain file
}
