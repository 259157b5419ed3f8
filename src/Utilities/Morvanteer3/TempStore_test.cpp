// Temporary event store: ordering, completion, failures, refused product names, over the
// in-memory file system (a leftover gzip file over the disk).
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/TempStore.h"

using BuilderTest::BuilderRig;
using BuilderTest::TestLog;
using Quelto::Event;
using Quelto::EventList;

namespace {

Event makeEvent(int32_t time, Quelto::EventType type, const std::string& feature = "",
                const std::string& user = "") {
    Event e;
    e.time = time;
    e.type = type;
    e.feature = feature;
    e.user = user;
    e.source = Quelto::SRC_ZDR;
    return e;
}

Event pollStatus(int32_t time, const std::string& feature, const std::string& version,
                 uint32_t issued, const std::string& vendor) {
    Event e = makeEvent(time, Quelto::STATUS, feature);
    e.source = Quelto::SRC_POLL;
    e.version = version;
    e.issued = issued;
    e.vendor = vendor;
    return e;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class TempStore : public ::testing::Test {
  protected:
    TestLog log;
    BuilderRig rig{log.unit()};
    Quelto::TempStore store{rig.settings, rig.access, rig.journal};

    void SetUp() override {
        ASSERT_TRUE(log.ready);
        rig.settings.tempDir = "/temp/";
    }

    std::string logText() const { return log.text(); }

    EventList saveAndLoad(const std::vector<Event>& events, const std::string& product) {
        for (const Event& e : events) store.saveTemp(product, e);
        store.commitAll();
        EventList loaded;
        EXPECT_TRUE(store.loadTemp(product, loaded));
        return loaded;
    }
};

}  // namespace

TEST_F(TempStore, LoadsInStreamOrderKeepingWriteOrderForEqualRank) {
    Event pollEnd = makeEvent(100, Quelto::POLLEND);
    pollEnd.source = Quelto::SRC_POLL;
    std::vector<Event> written = {
        pollEnd,
        makeEvent(100, Quelto::CHANGE, "f", "a"),
        makeEvent(50, Quelto::STATUS, "f", "s"),
        makeEvent(100, Quelto::CHANGE, "f", "b"),
        makeEvent(100, Quelto::STATUS, "f", "c"),
        makeEvent(20, Quelto::CHANGE, "f", "first"),
    };
    EventList loaded = saveAndLoad(written, "prod");
    std::vector<std::string> order;
    for (const Event& e : loaded)
        order.push_back(std::to_string(e.time) + ":" + std::to_string(e.type) + ":" + e.user);
    EXPECT_EQ(order, (std::vector<std::string>{"20:1:first", "50:2:s", "100:1:a", "100:1:b",
                                               "100:6:", "100:2:c"}));
}

TEST_F(TempStore, CompletesLogEventsFromPolls) {
    // A log CHANGE after a poll of its feature takes the poll's version, count and vendor.
    {
        Event change = makeEvent(200, Quelto::CHANGE, "F", "u");
        change.vendor = "logvendor";
        EventList l =
            saveAndLoad({pollStatus(100, "F", "2.0", 10, "pollvendor"), change}, "a");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.back().version, "2.0");
        EXPECT_EQ(l.back().issued, 10u);
        EXPECT_EQ(l.back().vendor, "pollvendor");
    }
    // Stored before the poll: completed by the back-fill walk.
    {
        EventList l = saveAndLoad(
            {makeEvent(100, Quelto::CHANGE, "F", "u"), pollStatus(200, "F", "2.0", 10, "v")}, "b");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.front().version, "2.0");
        EXPECT_EQ(l.front().issued, 10u);
    }
    // The first version seen for a feature wins.
    {
        EventList l =
            saveAndLoad({pollStatus(100, "F", "1.0", 5, "v"), pollStatus(110, "F", "2.0", 7, "v"),
                         makeEvent(120, Quelto::CHANGE, "F", "u")},
                        "c");
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l.back().version, "1.0");
        EXPECT_EQ(l.back().issued, 5u);
    }
    // An unknown feature stops the back-fill walk; the final walk completes what follows it.
    {
        EventList l = saveAndLoad(
            {makeEvent(100, Quelto::CHANGE, "X", "u"), makeEvent(110, Quelto::CHANGE, "F", "u"),
             pollStatus(120, "F", "2.0", 3, "v")},
            "d");
        ASSERT_EQ(l.size(), 3u);
        EventList::iterator it = l.begin();
        EXPECT_EQ(it->feature, "X");
        EXPECT_EQ(it->version, "");
        ++it;
        EXPECT_EQ(it->feature, "F");
        EXPECT_EQ(it->version, "2.0");
    }
    // Only poll events fill the table: a log event with a version does not.
    {
        Event logged = makeEvent(100, Quelto::STATUS, "F", "u");
        logged.version = "9.9";
        EventList l = saveAndLoad({logged, makeEvent(120, Quelto::CHANGE, "F", "v")}, "e");
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l.back().version, "");
    }
}

TEST_F(TempStore, NamesWithSeparatorsSurviveTheRoundTrip) {
    Event e = makeEvent(100, Quelto::CHANGE, "fe;at", "us;er\\s");
    e.host = "ho\nst";
    e.vendor = "v\\";
    e.used = 1;
    EventList l = saveAndLoad({e, makeEvent(101, Quelto::CHANGE, "g", "plain")}, "p");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(l.front().equal(e));
    EXPECT_EQ(l.back().user, "plain");
    EXPECT_EQ(l.back().time, 101);

    // Given as texts, the user and host come back as names the same way.
    Event unnamed = e;
    unnamed.user.clear();
    unnamed.host = "other";
    store.clear();
    store.saveTempNamed("q", unnamed, "us;er\\s", "ho\nst");
    store.commitAll();
    EventList named;
    ASSERT_TRUE(store.loadTemp("q", named));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(named.front().equal(e));
}

TEST_F(TempStore, LoadFailures) {
    EventList l;
    EXPECT_FALSE(store.loadTemp("never-saved", l));
    EXPECT_NE(logText().find("(23.27.11)"), std::string::npos);

    // The file disappeared before loading.
    store.saveTemp("lost", makeEvent(1, Quelto::CHANGE, "f", "u"));
    store.commitAll();
    std::string name = store.tempFileName("lost");
    ASSERT_TRUE(rig.files.remove(name));
    EXPECT_FALSE(store.loadTemp("lost", l));
    EXPECT_NE(logText().find("Failed to open \"" + name + "\""), std::string::npos);

    // A short record ends loading; the events before it stay (more of them than lines are
    // read ahead of the one being loaded), and so does a record of many users.
    for (int32_t t = 5; t < 25; ++t)
        store.saveTemp("short", makeEvent(t, Quelto::CHANGE, "f", "u" + std::to_string(t)));
    store.commitAll();
    const std::string shortName = store.tempFileName("short");
    rig.files.setFile(shortName, rig.files.text(shortName) + "1;2;3\n");
    EventList partial;
    EXPECT_FALSE(store.loadTemp("short", partial));
    ASSERT_EQ(partial.size(), 20u);
    int32_t t = 5;
    for (const Event& e : partial) {
        EXPECT_EQ(e.time, t);
        EXPECT_EQ(e.user, "u" + std::to_string(t++));
    }
    EXPECT_NE(logText().find("Failed to read event from"), std::string::npos);
}

TEST_F(TempStore, ManyEventsOfInterleavedProductsKeepTheirOrder) {
    // More events than one formatting batch holds, so lines are formatted on the second
    // thread; the products' events alternate in runs.
    const int32_t count = 30000;
    for (int32_t i = 0; i < count; ++i)
        store.saveTemp((i / 1000) % 2 ? "odd" : "even",
                       makeEvent(i, Quelto::CHANGE, "f", "u" + std::to_string(i % 13)));
    store.commitAll();
    // The store counts the bytes of its largest file, and a new day starts from none.
    EXPECT_EQ(store.largestFileBytes(),
              std::max(rig.files.text(store.tempFileName("even")).size(),
                       rig.files.text(store.tempFileName("odd")).size()));
    EXPECT_GT(store.largestFileBytes(), 0u);
    for (const char* product : {"even", "odd"}) {
        EventList l;
        ASSERT_TRUE(store.loadTemp(product, l));
        EXPECT_EQ(l.size(), static_cast<size_t>(count / 2)) << product;
        int32_t previous = -1;
        for (const Event& e : l) {
            EXPECT_EQ((e.time / 1000) % 2, product[0] == 'o' ? 1 : 0);
            EXPECT_EQ(e.user, "u" + std::to_string(e.time % 13));
            EXPECT_GT(e.time, previous);
            previous = e.time;
        }
    }
    store.clear();
    EXPECT_EQ(store.largestFileBytes(), 0u);
}

TEST_F(TempStore, EveryRecordThatCannotBeWrittenIsReported) {
    rig.files.failWrites(store.tempFileName("full"));
    const int32_t count = 10000;
    for (int32_t i = 0; i < count; ++i) {
        store.saveTemp("full", makeEvent(i, Quelto::CHANGE, "f", "u"));
        store.saveTemp("fine", makeEvent(i, Quelto::CHANGE, "f", "u"));
    }
    store.commitAll();
    const std::string log = logText();
    EXPECT_EQ(occurrences(log, "Failed to write record to \"" + store.tempFileName("full")),
              static_cast<size_t>(count));
    EXPECT_EQ(occurrences(log, store.tempFileName("fine")), 0u);
    EventList l;
    ASSERT_TRUE(store.loadTemp("fine", l));
    EXPECT_EQ(l.size(), static_cast<size_t>(count));
}

TEST_F(TempStore, InvalidProductsAreRefusedAndStoreNothing) {
    const std::vector<std::string> bad = {"../../escape", "", "..", "a/b", "line\nbreak"};
    for (const std::string& p : bad) {
        store.saveTemp(p, makeEvent(1, Quelto::CHANGE, "f", "u"));
        Event named = makeEvent(2, Quelto::CHANGE, "f");
        store.saveTempNamed(p, named, "u", "h");
    }
    EXPECT_TRUE(store.products().empty());
    // No file was written anywhere.
    EXPECT_TRUE(rig.files.paths().empty());
    std::string log = logText();
    // One error per refused name, not per event; control bytes are shown escaped.
    EXPECT_EQ(occurrences(log, "(23.27.12)"), bad.size()) << log;
    EXPECT_NE(log.find("line\\x0Abreak"), std::string::npos) << log;
}

TEST_F(TempStore, InsertEventWithoutInsertingFindsThePlace) {
    EventList l;
    EventList::iterator hint = l.end();
    Quelto::TempStore::insertEvent(l, makeEvent(10, Quelto::STATUS), hint, false);
    ASSERT_EQ(l.size(), 1u);  // an empty list always receives the event
    Quelto::TempStore::insertEvent(l, makeEvent(30, Quelto::STATUS), hint, true);
    Quelto::TempStore::insertEvent(l, makeEvent(20, Quelto::STATUS), hint, true);
    ASSERT_EQ(l.size(), 3u);
    hint = l.begin();
    Quelto::TempStore::insertEvent(l, makeEvent(20, Quelto::STATUS), hint, false);
    EXPECT_EQ(l.size(), 3u);
    ASSERT_NE(hint, l.end());
    EXPECT_EQ(hint->time, 30);  // after the equal-ranked event at 20
    hint = l.begin();
    Quelto::TempStore::insertEvent(l, makeEvent(99, Quelto::STATUS), hint, false);
    EXPECT_EQ(hint, l.end());
    hint = l.end();
    Quelto::TempStore::insertEvent(l, makeEvent(5, Quelto::STATUS), hint, true);
    EXPECT_EQ(hint, l.begin());
    EXPECT_EQ(l.front().time, 5);
}

TEST_F(TempStore, LeftoverTemporaryFileIsReplaced) {
    // A gzip-compressed file left at the temporary name by an earlier run, on the disk (the
    // file layer would take the file for gzip by its content).
    Quelto::RealFileSystem disk;
    Quelto::FileAccess access(disk, rig.journal);
    rig.settings.tempDir = log.dir.path() + "/temp/";
    Quelto::TempStore diskStore(rig.settings, access, rig.journal);
    std::string name = diskStore.tempFileName("left");
    ASSERT_TRUE(disk.makeDirectories(rig.settings.tempDir));
    gzFile g = gzopen(name.c_str(), "wb");
    ASSERT_NE(g, nullptr);
    gzputs(g, "1;0;old;;;0;;;0;0;1;1;0\n");
    gzclose(g);
    std::string longUser(9000, 'u');
    diskStore.saveTemp("left", makeEvent(7, Quelto::CHANGE, "f", longUser));
    diskStore.commitAll();
    EventList l;
    ASSERT_TRUE(diskStore.loadTemp("left", l));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l.front().user, longUser);
    EXPECT_EQ(Quelto::testutil::readFile(name).substr(0, 2), "7;");  // written as a plain file
}
