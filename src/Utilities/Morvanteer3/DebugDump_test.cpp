// Debug dumps: the dump line's layout, and that nothing is dumped below level 5.
#include <gtest/gtest.h>

#include <string>

#include "Logger/LoggerUnit.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/DebugDump.h"

using BuilderTest::TestLog;
using Quelto::DebugDump;
using Quelto::Event;
using Quelto::EventList;

namespace {

Event makeEvent(int32_t time, Quelto::EventType type) {
    Event e;
    e.time = time;
    e.type = type;
    return e;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(DebugDump, DumpLineLayout) {
    Event e = makeEvent(1078660800, Quelto::CHANGE);  // 2004-03-07T12:00:00Z
    e.vendor = "v";
    e.feature = "f";
    e.version = "1.0";
    e.user = "u";
    e.host = "h";
    e.used = -1;
    e.queued = 2;
    e.zeroCount = 3;
    e.source = Quelto::SRC_ZDR;
    // The 0 between version and user is issued, which keeps its default; -1, 2 and 3 are used,
    // queued and zeroCount.
    EXPECT_EQ(DebugDump::dumpLine("stream", e),
              "stream: CHANGE   :2004-03-07T12:00:00Z:v:f:1.0:0:u:h:-1:2:3:SRC_ZDR");
    // An empty label drops its ": " as well, so the line starts with the type label.
    EXPECT_EQ(DebugDump::dumpLine("", e).substr(0, 10), "CHANGE   :");

    // Every type label is ten characters wide; unknown types and sources add nothing.
    for (int t = 0; t <= 9; ++t) {
        Event x = makeEvent(1078660800, static_cast<Quelto::EventType>(t));
        // Without a label the time stamp must start at offset 10, so a type label of another
        // width, or one missing from the table, fails here.
        EXPECT_EQ(DebugDump::dumpLine("", x).substr(10, 20), "2004-03-07T12:00:00Z") << t;
    }
    Event odd = makeEvent(1078660800, static_cast<Quelto::EventType>(42));
    odd.source = static_cast<Quelto::EventSource>(9);
    // With no type label the line starts at the time. The four colons close the time and the empty
    // vendor, feature and version; after issued come the colons of the empty user and host.
    EXPECT_EQ(DebugDump::dumpLine("", odd), "2004-03-07T12:00:00Z::::0:::0:0:0");
}

TEST(DebugDump, DumpsOnlyAtLevelFive) {
    TestLog testLog;
    ASSERT_TRUE(testLog.ready);
    const Quelto::LoggerUnit* unit = testLog.unit();
    Event e = makeEvent(1078660800, Quelto::CHANGE);
    e.feature = "f";
    e.user = "dumpuser";
    EventList stream = {e, e};
    Quelto::ProductState p("p"), empty("empty");
    p.usage.open(e);
    // Level 5 has to come last: if the refused 6 followed it, 5 would stay in force and each dump
    // would be counted twice.
    for (int level : {4, 6, 5}) {
        Quelto::LoggerUnit::setGlobalDebugLevel(level);
        DebugDump::debugEvent(unit, "single", e);
        DebugDump::debugEventStream(unit, "Loaded", "p", stream);
        DebugDump::debugEventStream(unit, "Nothing", "p", EventList());
        DebugDump::debugStatus(unit, p);
        DebugDump::debugStatus(unit, empty);
    }
    // The level is global to the process, so it is put back before later tests run.
    Quelto::LoggerUnit::setGlobalDebugLevel(0);
    std::string log = testLog.text();
    // Level 6 is refused by the logger and leaves level 4 in force: nothing is dumped there.
    EXPECT_EQ(occurrences(log, "single: CHANGE   :2004-03-07T12:00:00Z"), 1u) << log;
    EXPECT_EQ(occurrences(log, "Loaded (p):"), 1u);
    // An empty stream still gets its heading line, but no event lines.
    EXPECT_EQ(occurrences(log, "Nothing (p):"), 1u);
    EXPECT_EQ(occurrences(log, "stream: CHANGE   :"), 2u);
    EXPECT_EQ(occurrences(log, "status: CHANGE   :"), 1u);
    // One line from the single dump, two from the stream and one from the status of p; the empty
    // product adds none.
    EXPECT_EQ(occurrences(log, "dumpuser"), 4u);
}


TEST(DebugDump, LongDumpsAreCutWithANote) {
    TestLog testLog;
    ASSERT_TRUE(testLog.ready);
    Event e = makeEvent(1078660800, Quelto::CHANGE);
    // The seven copies are taken before the loop below changes e.user. The usage then gets four
    // entries, since uses are told apart by user.
    EventList stream(7, e);
    Quelto::ProductState p("p");
    for (const char* user : {"a", "b", "c", "d"}) {
        e.user = user;
        p.usage.open(e);
    }
    Quelto::LoggerUnit::setGlobalDebugLevel(5);
    DebugDump::setLimit(3);
    DebugDump::debugEventStream(testLog.unit(), "Loaded", "p", stream);
    DebugDump::debugStatus(testLog.unit(), p);
    // With seven events and a limit of 7 the loop runs out of events before its counter can meet
    // the limit, so no note is due.
    DebugDump::setLimit(7);
    DebugDump::debugEventStream(testLog.unit(), "Whole", "p", stream);  // exactly the limit
    // The limit is static and outlives the test, so the default is restored.
    DebugDump::setLimit(1000);
    Quelto::LoggerUnit::setGlobalDebugLevel(0);
    const std::string log = testLog.text();
    EXPECT_EQ(occurrences(log, "stream: CHANGE"), 3u + 7u) << log;
    EXPECT_EQ(occurrences(log, "status: CHANGE"), 3u);
    // The stream leaves out 7 - 3 = 4 events and the status dump 4 - 3 = 1; the dump at exactly
    // the limit adds no third note.
    EXPECT_EQ(occurrences(log, "... 4 more event(s) left out (dump limit 3)."), 1u) << log;
    EXPECT_EQ(occurrences(log, "... 1 more event(s) left out (dump limit 3)."), 1u);
    EXPECT_EQ(occurrences(log, "left out"), 2u);
}
