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

#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::DateTime;
using Quelto::NESK;
typedef NESK::Event Event;

namespace {

const long D = 1078617600;  // 2004-03-07T00:00:00Z
const long Day = 86400;

Event event(long time, NESK::EventType type, const std::string& feature = "",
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
    e.source = type == NESK::CHANGE ? NESK::SRC_ZDR : NESK::SRC_POLL;
    return e;
}

std::string readFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buffer[4096];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    gzclose(f);
    return out;
}

// Sets TZ for one test and restores the previous value afterwards.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (hadOld)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool hadOld;
    std::string previous;
};

class NESKAssembly : public ::testing::Test {
  protected:
    std::string dir;
    std::unique_ptr<NESK> nesk;

    void SetUp() override {
        char pattern[] = "/tmp/nesk_assembly_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("QUELTO_CONF", (dir + "/quelto.conf").c_str(), 1);
        nesk.reset(new NESK);
        nesk->archiveDir = dir + "/archive/";
        nesk->loggerParams.logDir = dir + "/";
        nesk->loggerParams.logFile = "unit.log";
        nesk->loggerParams.application = 23;
        nesk->loggerParams.module = 27;
        ASSERT_TRUE(Quelto::LoggerSetup::setupLogger(nesk->loggerParams));
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
        DateTime().resetTimeZone();
        nesk->periodStartGmt = DateTime(D);
        nesk->periodEndGmt = DateTime(D + 3 * Day);
        nesk->dayStart = D;
        nesk->dayEnd = D + Day;
        nesk->localDayStart = D;
        nesk->localDayEnd = D + Day;
    }

    void TearDown() override {
        nesk.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    void run(const std::string& product, NESK::EventList events) {
        nesk->products[product];
        nesk->process(product, events);
        nesk->closeEventFiles();
    }

    std::string dayDir(long t) const {
        Quelto::DateT date = DateTime(t).getDate();
        return dir + "/archive/tessalin/" + std::to_string(date.year) + "/" +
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

TEST_F(NESKAssembly, EmptyStreamChangesNothing) {
    NESK::ProductCache& cache = nesk->products["p"];
    cache.nextGmtMidnight = 123;
    cache.nextLocalMidnight = 456;
    NESK::EventList none;
    nesk->process("p", none);
    EXPECT_EQ(cache.nextGmtMidnight, 123);
    EXPECT_EQ(cache.nextLocalMidnight, 456);
    EXPECT_EQ(nesk->recordCounter, 0u);
}

TEST_F(NESKAssembly, SnapshotsAtGmtMidnight) {
    ZoneGuard zone("UTC");
    Event feature = event(D - 100, NESK::STATUS, "f");
    Event zdrEnd = event(D, NESK::ZDREND);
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
         {event(D - 100, NESK::STATUS, "f", "a", 1), event(D, NESK::STATUS, "f", "a", 2)},
         {},
         D + 3 * Day,
         "f::v::1:a:h:0\n"},
        // The same event followed by another: the crossing comes only at the later one.
        {"earlierOnBoundary",
         {event(D - 100, NESK::STATUS, "f", "a", 1), event(D, NESK::STATUS, "f", "a", 2),
          event(D + 5, NESK::POLLEND)},
         {},
         D + 3 * Day,
         "f::v::2:a:h:0\n"},
        // Without any use the crossing is only booked.
        {"noUse", {feature, event(D + 5, NESK::POLLEND)}, {}, D + 3 * Day, "none"},
        // Except for the end of the log data exactly on the midnight inside the period.
        {"zdrEndOnBoundary", {feature, zdrEnd}, {}, D + 3 * Day, ""},
        {"zdrEndAtPeriodEnd", {feature, zdrEnd}, {}, D, "none"},
        // Nothing of the stream lies before the midnight: no snapshot of it.
        {"nothingBefore",
         {event(D + 5, NESK::STATUS, "f", "a", 1)},
         {event(D - 999, NESK::STATUS, "f", "a", 1)},
         D + 3 * Day,
         "none"},
        {"somethingBefore",
         {event(D - 5, NESK::POLLSTART), event(D + 5, NESK::STATUS, "f", "a", 3)},
         {event(D - 999, NESK::STATUS, "f", "a", 1)},
         D + 3 * Day,
         "f::v::1:a:h:0\n"},
    };
    for (const Case& c : cases) {
        nesk->periodEndGmt = DateTime(c.periodEnd);
        NESK::ProductCache& cache = nesk->products[c.name];
        for (const Event& e : c.carried) cache.usage[e.usageKey()] = e;
        run(c.name, NESK::EventList(c.stream.begin(), c.stream.end()));
        EXPECT_EQ(snapshotUsage(c.name, D), c.usage) << c.name;
        EXPECT_EQ(cache.nextGmtMidnight, D + Day) << c.name;
    }
}

TEST_F(NESKAssembly, UsageStatesAndTheirRecords) {
    ZoneGuard zone("UTC");
    nesk->localDayStart = D + 3600;  // no local midnight inside this stream
    NESK::ProductCache& cache = nesk->products["p"];
    Event carried = event(D - 999, NESK::STATUS, "f", "c", 1);
    cache.usage[carried.usageKey()] = carried;
    run("p", {
                 event(D + 10, NESK::STATUS, "f", "a", 1),
                 event(D + 10, NESK::STATUS, "f"),             // no user: no state
                 event(D + 20, NESK::STATUS, "f", "a", 1, 1),  // only the queue differs
                 event(D + 30, NESK::CHANGE, "f", "a", 1),     // previous state recorded
                 event(D + 40, NESK::CHANGE, "f", "a", -2),    // back to 0: closed
                 event(D + 50, NESK::CHANGE, "f", "b", 1),     // a new state
                 event(D + 60, NESK::STATUS, "f", "b", 1),     // same use: nothing
                 event(D + 80, NESK::ZDREND),                  // never recorded
             });
    EXPECT_EQ(records("p", D), (std::vector<std::string>{
                                   "10 a 1 0", "30 a 2 0", "40 a 0 0",
                                   "50 b 1 0",  // end of stream: last seen
                                   "80 c 1 0",  // not seen today: end of the log data
                               }));
    ASSERT_EQ(cache.usage.size(), 2u);
    for (const auto& entry : cache.usage) EXPECT_TRUE(entry.second.written) << entry.first;
    EXPECT_EQ(cache.usage.count(event(0, NESK::STATUS, "f", "a").usageKey()), 0u);

    // Zero-duration counts are recorded only when something is left in them.
    Event emptyCount = event(D + 70, NESK::ZERO, "f", "z");
    Event counted = event(D + 75, NESK::ZERO, "f", "z");
    counted.zeroCount = 2;
    run("z", {emptyCount, counted});
    EXPECT_EQ(records("z", D), (std::vector<std::string>{"75 z 0 0"}));
    EXPECT_TRUE(nesk->products["z"].usage.empty());

    // Without a sight of the user and without log data the state keeps its own time.
    NESK::ProductCache& q = nesk->products["q"];
    q.usage[carried.usageKey()] = carried;
    run("q", {event(D + 5, NESK::POLLSTART)});
    EXPECT_EQ(records("q", D - 999), (std::vector<std::string>{"-999 c 1 0"}));
    EXPECT_TRUE(records("q", D).empty());
}

TEST_F(NESKAssembly, LocalMidnightStatusBlocks) {
    ZoneGuard zone("Europe/Oslo");             // one hour east of GMT in March
    const long localMidnight = D + 23 * 3600;  // 2004-03-08T00:00 local
    nesk->localDayStart = localMidnight;
    NESK::ProductCache& cache = nesk->products["p"];
    Event f = event(D + 100, NESK::STATUS, "f");
    f.issued = 3;
    run("p", {f, event(D + 100, NESK::STATUS, "f", "a", 1),
              event(localMidnight + 50, NESK::CHANGE, "f", "a", 1)});
    EXPECT_EQ(records("p", D), (std::vector<std::string>{
                                   "82800  0 0",   // the feature at the midnight
                                   "100 a 1 0",    // the state not yet recorded
                                   "82800 a 1 0",  // the state at the midnight
                                   "82850 a 2 0",  // end of stream
                               }));
    EXPECT_EQ(cache.nextLocalMidnight, localMidnight + Day);
}

TEST_F(NESKAssembly, InsertPlacesAndTimesTheCopy) {
    // Stream S(STARTUP 10) P(POLLSTART 20) X(STATUS 25) E(POLLEND 30) C(CHANGE 40) K(CHANGE 50).
    struct Case {
        NESK::InsertPoint point;
        bool backward;
        int position;       // index into the stream; 6 is the end
        std::string order;  // the stream afterwards, N being the inserted copy
        int32_t time;       // the time the copy (and the event) carries
    };
    const std::vector<Case> cases = {
        {NESK::IP_POLLSTART_OR_STARTUP, true, 5, "SPNXECK", 20},
        {NESK::IP_POLLEND_OR_STARTUP, true, 5, "SPXENCK", 30},
        {NESK::IP_ADJACENT, true, 5, "SPXECNK", 40},
        {NESK::IP_POLLSTART, true, 5, "SNPXECK", 20},
        {NESK::IP_POLLEND, true, 5, "SPXNECK", 30},
        {NESK::IP_HERE, true, 5, "SPXENCK", 99},
        {NESK::IP_NONE, true, 5, "SPXECK", 99},      // no anchor: nothing inserted
        {NESK::IP_POLLEND, true, 1, "SPXECK", 99},   // searched up to the first: none
        {NESK::IP_POLLEND, true, 0, "NSPXECK", 10},  // at the first element: in front
        {NESK::IP_HERE, true, 0, "NSPXECK", 99},
        {NESK::IP_POLLEND, false, 2, "SPXNECK", 25},    // forward: the time of the start
        {NESK::IP_POLLSTART, false, 2, "SPXECKN", 25},  // none ahead: appended
        {NESK::IP_ADJACENT, false, 2, "SPNXECK", 25},
        {NESK::IP_HERE, false, 2, "SPNXECK", 99},
        {NESK::IP_NONE, false, 2, "SPXECKN", 99},
        {NESK::IP_POLLEND, false, 6, "SPXECKN", 99},  // from the end: appended unchanged
    };
    for (const Case& c : cases) {
        NESK::EventList stream;
        const std::vector<std::pair<NESK::EventType, long>> made = {
            {NESK::STARTUP, 10}, {NESK::POLLSTART, 20}, {NESK::STATUS, 25},
            {NESK::POLLEND, 30}, {NESK::CHANGE, 40},    {NESK::CHANGE, 50}};
        const std::string labels = "SPXECK";
        for (size_t i = 0; i < made.size(); ++i) {
            Event e = event(made[i].second, made[i].first);
            e.user = labels.substr(i, 1);
            e.timeZone = 60;
            stream.push_back(e);
        }
        NESK::EventList::iterator position = stream.begin();
        std::advance(position, c.position);
        Event inserted = event(99, NESK::CHANGE, "f", "N", 1);
        nesk->insert(inserted, c.point, stream, position, c.backward);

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
