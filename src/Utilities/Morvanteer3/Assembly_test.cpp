// Stream assembly: GMT-midnight snapshots, local-midnight status blocks, the usage states
// and their records, the end-of-stream dump, and the placement of inserted events. The
// output is observed in the files the archive writer leaves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/ArchiveWriter.h"
#include "Utilities/Morvanteer3/Assembly.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/DayBounds.h"

using BuilderTest::BuilderRig;
using BuilderTest::ZoneGuard;
using Quelto::DateTime;
using Quelto::Event;
using Quelto::EventList;

namespace {

const long D = 1078617600;  // 2004-03-07T00:00:00Z
const long Day = 86400;

Event event(long time, Quelto::EventType type, const std::string& feature = "",
            const std::string& user = "", int32_t used = 0, int32_t queued = 0) {
    Event e;
    e.time = static_cast<int32_t>(time);
    e.type = type;
    e.feature = feature;
    e.vendor = feature.empty() ? "" : "v";
    e.user = user;
    e.host = user.empty() ? "" : "h";
    e.used = used;
    e.queued = queued;
    e.source = type == Quelto::CHANGE ? Quelto::SRC_ZDR : Quelto::SRC_POLL;
    return e;
}

}  // namespace

namespace {

class Assembly : public ::testing::Test {
  protected:
    BuilderRig rig;
    Quelto::ArchiveWriter writer{rig.settings, rig.access, rig.journal};
    Quelto::Assembly assembly{rig.settings, rig.journal, writer};
    Quelto::DayBounds day;

    void SetUp() override {
        DateTime().resetTimeZone();
        rig.settings.archiveDir = "/archive/";
        rig.settings.periodStartGmt = DateTime(D);
        rig.settings.periodEndGmt = DateTime(D + 3 * Day);
        day.dayStart = D;
        day.dayEnd = D + Day;
        day.localDayStart = D;
        day.localDayEnd = D + Day;
    }

    std::string readFile(const std::string& path) const {
        return rig.files.exists(path) ? rig.files.text(path) : "<missing>";
    }

    void run(const std::string& product, EventList events) {
        assembly.process(rig.product(product), day, events);
        writer.closeEventFiles();
    }

    std::string dayDir(long t) const {
        Quelto::DateT date = DateTime(t).getDate();
        return rig.settings.archiveDir + "tessalin/" + std::to_string(date.year) + "/" +
               std::to_string(date.month) + "/" + std::to_string(date.day) + "/";
    }

    // The records of the product's event archive of t's GMT day, each shortened to
    // "<seconds after D> <user> <used> <queued>".
    std::vector<std::string> records(const std::string& product, long t) const {
        long day = t - t % Day;
        std::string text =
            readFile(dayDir(day) + "EVENTS-" + DateTime(day).toString(true, true, false) + "-" +
                     product + ".in.gz");
        std::vector<std::string> out;
        if (text == "<missing>") return out;
        std::stringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::stringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ';')) f.push_back(field);
            if (f.size() != 13) {
                out.push_back("bad record: " + line);
                continue;
            }
            out.push_back(std::to_string(std::stol(f[0]) - D) + " " + f[7] + " " + f[9] + " " +
                          f[10]);
        }
        return out;
    }

    // The USAGE section of the product's snapshot at t, or "none" when there is no snapshot.
    std::string snapshotUsage(const std::string& product, long t) const {
        std::string text =
            readFile(dayDir(t) + "LMSTAT-" + DateTime(t).toString(true, true, false) + "-" +
                     product + "-NESK.in.gz");
        if (text == "<missing>") return "none";
        size_t from = text.find("USAGE:\n");
        size_t to = text.find("@END\n");
        if (from == std::string::npos || to == std::string::npos) return "malformed: " + text;
        return text.substr(from + 7, to - from - 7);
    }
};

}  // namespace

TEST_F(Assembly, EmptyStreamChangesNothing) {
    Quelto::ProductState& cache = rig.product("p");
    cache.nextGmtMidnight = 123;
    cache.nextLocalMidnight = 456;
    EventList none;
    assembly.process(rig.product("p"), day, none);
    EXPECT_EQ(cache.nextGmtMidnight, 123);
    EXPECT_EQ(cache.nextLocalMidnight, 456);
    EXPECT_EQ(writer.records(), 0u);
}

TEST_F(Assembly, SnapshotsAtGmtMidnight) {
    ZoneGuard zone("UTC");
    Event feature = event(D - 100, Quelto::STATUS, "f");
    Event zdrEnd = event(D, Quelto::ZDREND);
    struct Case {
        const char* name;
        std::vector<Event> stream;
        std::vector<Event> carried;  // usage states left by the previous day
        long periodEnd;
        std::string usage;  // USAGE section of the snapshot at D, or "none"
    };
    const std::vector<Case> cases = {
        // The last event lies on the midnight: the crossing comes before it is applied.
        {"lastOnBoundary",
         {event(D - 100, Quelto::STATUS, "f", "a", 1), event(D, Quelto::STATUS, "f", "a", 2)},
         {},
         D + 3 * Day,
         "f::v::1:a:h:0\n"},
        // The same event followed by another: the crossing comes only at the later one.
        {"earlierOnBoundary",
         {event(D - 100, Quelto::STATUS, "f", "a", 1), event(D, Quelto::STATUS, "f", "a", 2),
          event(D + 5, Quelto::POLLEND)},
         {},
         D + 3 * Day,
         "f::v::2:a:h:0\n"},
        // Without any use the crossing is only booked.
        {"noUse", {feature, event(D + 5, Quelto::POLLEND)}, {}, D + 3 * Day, "none"},
        // Except for the end of the log data exactly on the midnight inside the period.
        {"zdrEndOnBoundary", {feature, zdrEnd}, {}, D + 3 * Day, ""},
        {"zdrEndAtPeriodEnd", {feature, zdrEnd}, {}, D, "none"},
        // Nothing of the stream lies before the midnight: no snapshot of it.
        {"nothingBefore",
         {event(D + 5, Quelto::STATUS, "f", "a", 1)},
         {event(D - 999, Quelto::STATUS, "f", "a", 1)},
         D + 3 * Day,
         "none"},
        {"somethingBefore",
         {event(D - 5, Quelto::POLLSTART), event(D + 5, Quelto::STATUS, "f", "a", 3)},
         {event(D - 999, Quelto::STATUS, "f", "a", 1)},
         D + 3 * Day,
         "f::v::1:a:h:0\n"},
    };
    for (const Case& c : cases) {
        rig.settings.periodEndGmt = DateTime(c.periodEnd);
        Quelto::ProductState& cache = rig.product(c.name);
        for (const Event& e : c.carried) cache.usage.put(e);
        run(c.name, EventList(c.stream.begin(), c.stream.end()));
        EXPECT_EQ(snapshotUsage(c.name, D), c.usage) << c.name;
        EXPECT_EQ(cache.nextGmtMidnight, D + Day) << c.name;
    }
}

TEST_F(Assembly, UsageStatesAndTheirRecords) {
    ZoneGuard zone("UTC");
    day.localDayStart = D + 3600;  // no local midnight inside this stream
    Quelto::ProductState& cache = rig.product("p");
    Event carried = event(D - 999, Quelto::STATUS, "f", "c", 1);
    cache.usage.put(carried);
    run("p", {
                 event(D + 10, Quelto::STATUS, "f", "a", 1),
                 event(D + 10, Quelto::STATUS, "f"),             // no user: no state
                 event(D + 20, Quelto::STATUS, "f", "a", 1, 1),  // only the queue differs
                 event(D + 30, Quelto::CHANGE, "f", "a", 1),     // previous state recorded
                 event(D + 40, Quelto::CHANGE, "f", "a", -2),    // back to 0: closed
                 event(D + 50, Quelto::CHANGE, "f", "b", 1),     // a new state
                 event(D + 60, Quelto::STATUS, "f", "b", 1),     // same use: nothing
                 event(D + 80, Quelto::ZDREND),                  // never recorded
             });
    EXPECT_EQ(records("p", D), (std::vector<std::string>{
                                   "10 a 1 0", "30 a 2 0", "40 a 0 0",
                                   "50 b 1 0",  // end of stream: last seen
                                   "80 c 1 0",  // not seen today: end of the log data
                               }));
    ASSERT_EQ(cache.usage.size(), 2u);
    for (const Quelto::OpenUses::Use* use : cache.usage.inKeyOrder())
        EXPECT_TRUE(use->state.written) << use->key();
    EXPECT_EQ(cache.usage.find(event(0, Quelto::STATUS, "f", "a").usageKey()), nullptr);

    // Zero-duration counts are recorded only when something is left in them.
    Event emptyCount = event(D + 70, Quelto::ZERO, "f", "z");
    Event counted = event(D + 75, Quelto::ZERO, "f", "z");
    counted.zeroCount = 2;
    run("z", {emptyCount, counted});
    EXPECT_EQ(records("z", D), (std::vector<std::string>{"75 z 0 0"}));
    EXPECT_TRUE(rig.product("z").usage.empty());

    // Without a sight of the user and without log data the state keeps its own time.
    Quelto::ProductState& q = rig.product("q");
    q.usage.put(carried);
    run("q", {event(D + 5, Quelto::POLLSTART)});
    EXPECT_EQ(records("q", D - 999), (std::vector<std::string>{"-999 c 1 0"}));
    EXPECT_TRUE(records("q", D).empty());
}

TEST_F(Assembly, LocalMidnightStatusBlocks) {
    ZoneGuard zone("Europe/Oslo");             // one hour east of GMT in March
    const long localMidnight = D + 23 * 3600;  // 2004-03-08T00:00 local
    day.localDayStart = localMidnight;
    Quelto::ProductState& cache = rig.product("p");
    Event f = event(D + 100, Quelto::STATUS, "f");
    f.issued = 3;
    run("p", {f, event(D + 100, Quelto::STATUS, "f", "a", 1),
              event(localMidnight + 50, Quelto::CHANGE, "f", "a", 1)});
    EXPECT_EQ(records("p", D), (std::vector<std::string>{
                                   "82800  0 0",   // the feature at the midnight
                                   "100 a 1 0",    // the state not yet recorded
                                   "82800 a 1 0",  // the state at the midnight
                                   "82850 a 2 0",  // end of stream
                               }));
    EXPECT_EQ(cache.nextLocalMidnight, localMidnight + Day);
}

TEST_F(Assembly, InsertPlacesAndTimesTheCopy) {
    // Stream S(STARTUP 10) P(POLLSTART 20) X(STATUS 25) E(POLLEND 30) C(CHANGE 40) K(CHANGE 50).
    struct Case {
        Quelto::InsertPoint point;
        bool backward;
        int position;       // index into the stream; 6 is the end
        std::string order;  // the stream afterwards, N being the inserted copy
        int32_t time;       // the time the copy (and the event) carries
    };
    const std::vector<Case> cases = {
        {Quelto::IP_POLLSTART_OR_STARTUP, true, 5, "SPNXECK", 20},
        {Quelto::IP_POLLEND_OR_STARTUP, true, 5, "SPXENCK", 30},
        {Quelto::IP_ADJACENT, true, 5, "SPXECNK", 40},
        {Quelto::IP_POLLSTART, true, 5, "SNPXECK", 20},
        {Quelto::IP_POLLEND, true, 5, "SPXNECK", 30},
        {Quelto::IP_HERE, true, 5, "SPXENCK", 99},
        {Quelto::IP_NONE, true, 5, "SPXECK", 99},      // no anchor: nothing inserted
        {Quelto::IP_POLLEND, true, 1, "SPXECK", 99},   // searched up to the first: none
        {Quelto::IP_POLLEND, true, 0, "NSPXECK", 10},  // at the first element: in front
        {Quelto::IP_HERE, true, 0, "NSPXECK", 99},
        {Quelto::IP_POLLEND, false, 2, "SPXNECK", 25},    // forward: the time of the start
        {Quelto::IP_POLLSTART, false, 2, "SPXECKN", 25},  // none ahead: appended
        {Quelto::IP_ADJACENT, false, 2, "SPNXECK", 25},
        {Quelto::IP_HERE, false, 2, "SPNXECK", 99},
        {Quelto::IP_NONE, false, 2, "SPXECKN", 99},
        {Quelto::IP_POLLEND, false, 6, "SPXECKN", 99},  // from the end: appended unchanged
    };
    for (const Case& c : cases) {
        EventList stream;
        const std::vector<std::pair<Quelto::EventType, long>> made = {
            {Quelto::STARTUP, 10}, {Quelto::POLLSTART, 20}, {Quelto::STATUS, 25},
            {Quelto::POLLEND, 30}, {Quelto::CHANGE, 40},    {Quelto::CHANGE, 50}};
        const std::string labels = "SPXECK";
        for (size_t i = 0; i < made.size(); ++i) {
            Event e = event(made[i].second, made[i].first);
            e.user = labels.substr(i, 1);
            e.timeZone = 60;
            stream.push_back(e);
        }
        EventList::iterator position = stream.begin();
        std::advance(position, c.position);
        Event inserted = event(99, Quelto::CHANGE, "f", "N", 1);
        Quelto::Assembly::insert(inserted, c.point, stream, position, c.backward);

        std::string order;
        for (const Event& e : stream) {
            order += e.user;
            if (e.user == "N") {
                EXPECT_EQ(e.time, c.time) << c.point << " " << c.backward << " " << c.position;
                EXPECT_EQ(e.timeZone, c.time == 99 ? 0 : 60);
            }
        }
        EXPECT_EQ(order, c.order) << c.point << " " << c.backward << " " << c.position;
        EXPECT_EQ(inserted.time, c.time) << c.point << " " << c.backward << " " << c.position;
    }
}

TEST(AssemblyAnchors, IsTimeChangeForAnchorsOneToFive) {
    for (int v = 0; v <= 7; ++v)
        EXPECT_EQ(Quelto::Assembly::isTimeChange(static_cast<Quelto::InsertPoint>(v)), v >= 1 && v <= 5)
            << v;
}
