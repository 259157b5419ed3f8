// Event corrections on small streams: events in, events out (see StreamText.h for the
// notation). Unless a case says otherwise the product is "p", missing checkouts are
// repaired after the last POLLEND ("med") and zero-duration uses stay as they are.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/Corrections.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/StreamText.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

using BuilderTest::BuilderRig;
using Quelto::DebugDump;
using Quelto::Event;
using Quelto::EventList;
using Quelto::MissingOutMode;
using Quelto::CountZeroMode;
using StreamText::parse;
using StreamText::show;
using StreamText::stream;
typedef std::vector<std::string> Lines;

namespace {

struct Case {
    const char* name;
    Lines in;
    Lines out;
    int32_t missingOut;  // -1: the default
    Lines usage;         // the product's usage before the day
};

// The corrections of one rig, with the same-second rules they end with.
struct CorrectionStages {
    BuilderRig rig;
    Quelto::ZeroRules zeroRules{rig.settings, rig.journal};
    Quelto::Corrections corrections{rig.settings, rig.journal, zeroRules};
};

class Corrections : public ::testing::Test {
  protected:
    CorrectionStages stages;
    BuilderRig& rig = stages.rig;
    Quelto::Corrections& corrections = stages.corrections;

    Lines correct(const Lines& in, const std::string& product = "p", const Lines& usage = {}) {
        Quelto::ProductState& cache = rig.product(product);
        for (const std::string& line : usage) {
            Event e = parse(line);
            cache.usage.put(e);
        }
        EventList events = stream(in);
        corrections.correctEvents(cache, events);
        return show(events);
    }
};

TEST_F(Corrections, TableOfStreams) {
    const std::vector<Case> cases = {
        {"no poll and no start: every use stripped, same-second rules not run",
         {"100 C a 1", "110 C a -1", "120 Z - zc=1", "120 Z - zc=2"},
         {"100 C - 0", "110 C - 0", "120 Z - 0 zc=1", "120 Z - 0 zc=2"},
         -1,
         {}},
        {"check-in before the first poll is stripped, not repaired",
         {"90 C a -1", "100 PS 110", "110 PE"},
         {"90 C - 0", "100 PS", "110 PE"},
         -1,
         {}},
        {"uses between SHUTDOWN and STARTUP removed, markers stay",
         {"100 SU", "110 SD", "120 C a 1", "125 PS 127", "125 S a 1", "127 PE", "130 SU",
          "140 C a 1"},
         {"100 SU", "110 SD", "125 PS", "127 PE", "130 SU", "140 C a 1"},
         -1,
         {}},
        {"SHUTDOWN closes every open use right before it",
         {"100 PS 105", "100 S a 2", "100 S b 0", "105 PE", "200 SD"},
         {"100 PS", "100 S a 2", "100 S b 0", "105 PE", "200 S a 0", "200 SD"},
         -1,
         {}},
        {"SHUTDOWN closes the open uses in key order, whatever order they came in",
         {"100 PS 105", "100 S b 1", "100 S a 2", "105 PE", "150 C c 1", "200 SD"},
         {"100 PS", "100 S b 1", "100 S a 2", "105 PE", "150 C c 1", "200 S a 0", "200 S b 0",
          "200 S c 0", "200 SD"},
         -1,
         {}},
        {"STARTUP after the last poll's end closes open uses",
         {"100 PS 105", "100 S a 2", "105 PE", "200 SU"},
         {"100 PS", "100 S a 2", "105 PE", "200 S a 0", "200 SU"},
         -1,
         {}},
        {"STARTUP inside the poll's span closes nothing",
         {"100 PS 300", "100 S a 2", "200 SU", "300 PE"},
         {"100 PS", "100 S a 2", "200 SU", "300 PE"},
         -1,
         {}},
        {"max: missing checkout after the last POLLSTART or STARTUP",
         {"100 SU", "110 PS 112", "112 PE", "120 S - 0", "130 C a -1"},
         {"100 SU", "110 PS", "110 C a 1", "112 PE", "120 S - 0", "130 C a -1"},
         0,
         {}},
        {"med: missing checkout after the last POLLEND or STARTUP",
         {"100 SU", "110 PS 112", "112 PE", "120 S - 0", "130 C a -1"},
         {"100 SU", "110 PS", "112 PE", "112 C a 1", "120 S - 0", "130 C a -1"},
         -1,
         {}},
        {"min: missing checkout before the event preceding the check-in, at its time",
         {"100 SU", "110 PS 112", "112 PE", "120 S - 0", "130 C a -1"},
         {"100 SU", "110 PS", "112 PE", "130 C a 1", "120 S - 0", "130 C a -1"},
         2,
         {}},
        {"none: the check-in is neutralised",
         {"100 SU", "110 PS 112", "112 PE", "120 S - 0", "130 C a -1"},
         {"100 SU", "110 PS", "112 PE", "120 S - 0", "130 C - 0"},
         3,
         {}},
        {"med: a check-in beyond the known use gets the missing checkout",
         {"100 SU", "110 PS 112", "112 PE", "120 C a 1", "130 C a -2"},
         {"100 SU", "110 PS", "112 PE", "112 C a 2", "120 C a 1", "130 C a -2"},
         -1,
         {}},
        {"more dequeued than queued: the queueing is inserted right before",
         {"100 SU", "120 C a 0 1", "130 C a 0 -2"},
         {"100 SU", "120 C a 0 1", "130 C a 0 2", "130 C a 0 -2"},
         -1,
         {}},
        {"checkout of 2 with 1 queued: dequeue of 1 right before it",
         {"100 PS 105", "100 S a 0 1", "105 PE", "120 C a 2"},
         {"100 PS", "100 S a 0 1", "105 PE", "120 C a 0 -1", "120 C a 2"},
         -1,
         {}},
        {"checkout of 1 with 3 queued: dequeue of 1",
         {"100 PS 105", "100 S a 0 3", "105 PE", "120 C a 1"},
         {"100 PS", "100 S a 0 3", "105 PE", "120 C a 0 -1", "120 C a 1"},
         -1,
         {}},
        {"UPGRADE for an unknown user, med: a zero checkout after the POLLEND",
         {"100 PS 105", "105 PE", "120 C a 0"},
         {"100 PS", "105 PE", "105 C a 0", "120 C a 0"},
         -1,
         {}},
        {"UPGRADE for an unknown user, none: neutralised",
         {"100 PS 105", "105 PE", "120 C a 0"},
         {"100 PS", "105 PE", "120 C - 0"},
         3,
         {}},
        {"UPGRADE for a known user changes nothing",
         {"100 PS 105", "100 S a 1", "105 PE", "120 C a 0"},
         {"100 PS", "100 S a 1", "105 PE", "120 C a 0"},
         -1,
         {}},
        {"UPGRADE for a known user, none: neutralised",
         {"100 PS 105", "100 S a 1", "105 PE", "120 C a 0"},
         {"100 PS", "100 S a 1", "105 PE", "120 C - 0"},
         3,
         {}},
        // The check-in of the excess lands right before the checkout, in the same second,
        // so the same-second rules then cancel it against the checkout.
        {"checkout above issued: capped at issued",
         {"100 PS 105", "100 S a 1 i=2", "105 PE", "120 C a 2"},
         {"100 PS", "100 S a 1 i=2", "105 PE", "120 C a 1 i=2"},
         -1,
         {}},
        {"issued 0: no cap",
         {"100 PS 105", "100 S a 1", "105 PE", "120 C a 2"},
         {"100 PS", "100 S a 1", "105 PE", "120 C a 2"},
         -1,
         {}},
        {"user held before the poll and not listed gives back at the poll's start",
         {"100 PS 105", "100 S b 1", "105 PE"},
         {"100 C a -1", "100 PS", "100 S b 1", "105 PE"},
         -1,
         {"50 S a 1"}},
        {"listed by one poll and not by the next: gives back at the next poll's start",
         {"100 PS 105", "100 S a 1", "100 S b 1", "105 PE", "200 PS 205", "200 S b 1", "205 PE"},
         {"100 PS", "100 S a 1", "100 S b 1", "105 PE", "200 C a -1", "200 PS", "200 S b 1",
          "205 PE"},
         -1,
         {}},
        {"user held before the poll and listed keeps the license",
         {"100 PS 105", "100 S a 1", "105 PE"},
         {"100 PS", "100 S a 1", "105 PE"},
         -1,
         {"50 S a 1"}},
        // The reset check-in also gives back the queue, and the state's queue is gone:
        // a later checkout finds nothing queued (no dequeue is inserted before it).
        {"reset gives back the queue once",
         {"100 PS 105", "105 PE", "120 C a 1"},
         {"100 C a -2 -1", "100 PS", "105 PE", "120 C a 1"},
         -1,
         {"50 S a 2 1"}},
        // A poll longer than the longest believed one has its POLLEND at its start while
        // its end lies later: its missing usage lines reset nobody.
        {"a poll whose usage was not read resets nobody",
         {"100 PS 900", "100 PE", "120 C a -1"},
         {"100 PS", "100 PE", "120 C a -1"},
         -1,
         {"50 S a 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.products.clear();
        rig.settings.missingOutMode = static_cast<MissingOutMode>(c.missingOut < 0 ? 1 : c.missingOut);
        EXPECT_EQ(correct(c.in, "p", c.usage), c.out);
    }
}

TEST_F(Corrections, NoValidEventsFlag) {
    correct({"100 C a 1"});
    EXPECT_TRUE(rig.product("p").noValidEvents);
    correct({"100 SU", "110 C a 1"});
    EXPECT_FALSE(rig.product("p").noValidEvents);
    EXPECT_TRUE(rig.product("p").correctedUsage.empty());
}

TEST_F(Corrections, StartupForgetsUsageAndFeatures) {
    Quelto::ProductState& cache = rig.product("p");
    Event held = parse("50 S a 1");
    cache.usage.put(held);
    cache.knownFeatures["f;v"] = parse("50 S - 0");
    correct({"100 PS 105", "105 PE", "200 SU"});
    EXPECT_TRUE(cache.usage.empty());
    EXPECT_TRUE(cache.knownFeatures.empty());
}

// A log checkout within a poll (both ends included) for a user whose state came from that
// poll: for a listed product the poll's STATUS is blanked and the checkout is the state.
TEST_F(Corrections, PollerCollisions) {
    struct Collision {
        const char* product;
        std::vector<std::string> listed;
        const char* checkout;
        bool blanked;
    };
    const std::vector<Collision> cases = {
        {"p", {"all"}, "150 C a 1", true},
        {"p", {"p"}, "100 C a 1", true},
        {"p", {"p"}, "160 C a 1", true},
        {"p", {"q"}, "150 C a 1", false},
        {"p", {}, "150 C a 1", false},
        {"MATLAB", {"matlab"}, "150 C a 1", true},  // the setting is read lower-cased
        {"p", {"all"}, "161 C a 1", false},
    };
    for (const Collision& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.checkout);
        rig.products.clear();
        rig.settings.ignorePollerCollisions = std::set<std::string>(c.listed.begin(), c.listed.end());
        Lines out = correct({"100 PS 160", "100 S a 1", c.checkout, "165 PE"}, c.product);
        EXPECT_EQ(out[1], c.blanked ? "100 S - 0" : "100 S a 1");
        EXPECT_EQ(out[2], c.checkout);
    }
}

// The user's state was first made by a log event earlier in the day; the poll's STATUS
// then sets it, so a log checkout within that poll is still a collision for a listed
// product (and counted on top of the poll's state for one that is not listed).
TEST_F(Corrections, CollisionAfterAnEarlierLogEvent) {
    struct Collision {
        std::vector<std::string> listed;
        Lines out;
    };
    const Lines in = {"10 SU", "20 C a 1", "30 C a -1", "100 PS 160", "100 S a 1",
                      "150 C a 1", "165 PE", "200 C a -1"};
    const std::vector<Collision> cases = {
        {{"all"}, {"10 SU", "20 C a 1", "30 C a -1", "100 PS", "100 S - 0", "150 C a 1",
                   "165 PE", "200 C a -1"}},
        {{"p"}, {"10 SU", "20 C a 1", "30 C a -1", "100 PS", "100 S - 0", "150 C a 1",
                 "165 PE", "200 C a -1"}},
        {{}, {"10 SU", "20 C a 1", "30 C a -1", "100 PS", "100 S a 1", "150 C a 1", "165 PE",
              "200 C a -1"}},
        {{"q"}, {"10 SU", "20 C a 1", "30 C a -1", "100 PS", "100 S a 1", "150 C a 1",
                 "165 PE", "200 C a -1"}},
    };
    for (const Collision& c : cases) {
        SCOPED_TRACE(c.listed.empty() ? std::string("none listed") : c.listed[0]);
        rig.products.clear();
        rig.settings.ignorePollerCollisions = std::set<std::string>(c.listed.begin(), c.listed.end());
        EXPECT_EQ(correct(in), c.out);
    }
}

// The collision makes the checkout the working state in place of the poll's: a later
// check-in of 2 then needs a missing checkout, while without the collision 2 are held.
TEST_F(Corrections, CollisionCheckoutBecomesTheState) {
    const Lines in = {"100 PS 160", "100 S a 1", "150 C a 1", "165 PE", "170 C a -2"};
    rig.settings.ignorePollerCollisions = {"all"};
    EXPECT_EQ(correct(in),
              Lines({"100 PS", "100 S - 0", "150 C a 1", "165 PE", "165 C a 2", "170 C a -2"}));
    rig.products.clear();
    rig.settings.ignorePollerCollisions.clear();
    EXPECT_EQ(correct(in), Lines({"100 PS", "100 S a 1", "150 C a 1", "165 PE", "170 C a -2"}));
}

// A day with no poll and no server start: dropped by default; with log-without-polls
// built from its log events on the use the product carries into the day.
TEST_F(Corrections, LogWithoutPolls) {
    struct LogOnly {
        const char* name;
        bool on;
        Lines usage;
        Lines in;
        Lines out;
    };
    const std::vector<LogOnly> cases = {
        {"off: every use stripped", false, {"50 S a 1"}, {"100 C a -1", "200 C b 1"},
         {"100 C - 0", "200 C - 0"}},
        {"on: the carried use is given back", true, {"50 S a 1"}, {"100 C a -1", "200 C b 1"},
         {"100 C a -1", "200 C b 1"}},
        {"on, nothing known: a fresh checkout and its check-in", true, {},
         {"100 C a 2", "150 C a -1", "200 C a -1"}, {"100 C a 2", "150 C a -1", "200 C a -1"}},
        {"on, nothing known: a check-in with no checkout is repaired", true, {},
         {"100 C b 1", "200 C a -1"}, {"100 C a 1", "100 C b 1", "200 C a -1"}},
        {"on, a poll in the stream: the usual rule (the carried use ends at the poll)", true,
         {"50 S a 1"}, {"100 C a -1", "110 PS 112", "110 S b 1", "112 PE", "120 C b -1"},
         {"100 C - 0", "110 C a -1", "110 PS", "110 S b 1", "112 PE", "120 C b -1"}},
    };
    for (const LogOnly& c : cases) {
        SCOPED_TRACE(c.name);
        rig.products.clear();
        rig.settings.logWithoutPolls = c.on;
        EXPECT_EQ(correct(c.in, "p", c.usage), c.out);
        EXPECT_EQ(rig.product("p").noValidEvents, !c.on);
    }
}

TEST_F(Corrections, FindAndMatchEvent) {
    EventList events = stream({"3500 S a 1", "3600 C b 1", "3650 C a 1", "7300 C a 1"});
    const Event wanted = parse("3650 C a 5");
    EventList::iterator position = events.begin();
    EXPECT_TRUE(corrections.findEvent(events, wanted, position));  // forward from a not-later element
    EXPECT_EQ(show(*position), "3650 C a 1");

    position = std::prev(events.end());
    EXPECT_TRUE(corrections.findEvent(events, wanted, position));  // a CHANGE with use is taken as is
    EXPECT_EQ(show(*position), "7300 C a 1");

    position->used = 0;
    EXPECT_TRUE(corrections.findEvent(events, wanted, position));  // backward from a later element
    EXPECT_EQ(show(*position), "3650 C a 1");

    events.erase(position);
    position = std::prev(events.end());
    EXPECT_FALSE(corrections.findEvent(events, wanted, position));  // the first element is tested too
    EXPECT_EQ(position, events.begin());

    EXPECT_TRUE(Quelto::Corrections::matchEvent(wanted, parse("7199 C a 1")));
    EXPECT_FALSE(Quelto::Corrections::matchEvent(wanted, parse("7200 C a 1")));
    EXPECT_FALSE(Quelto::Corrections::matchEvent(wanted, parse("3650 C a 0")));
    EXPECT_FALSE(Quelto::Corrections::matchEvent(wanted, parse("3650 S a 1")));
    EXPECT_FALSE(Quelto::Corrections::matchEvent(wanted, parse("3650 C b 1")));
}

}  // namespace

namespace {

// A random stream of one product's day: polls (with their spans), server starts and
// shutdowns, statuses and changes (some queued) of a few users, in time order.
EventList randomDay(std::mt19937& random, int length) {
    const char* users[] = {"a", "b", "c"};
    EventList events;
    int32_t time = 1000;
    for (int i = 0; i < length; ++i) {
        if (random() % 3 == 0) time += static_cast<int32_t>(random() % 4);
        Event e;
        e.time = time;
        e.source = Quelto::SRC_ZDR;
        const unsigned kind = random() % 24;
        if (kind == 0) {
            e.type = Quelto::POLLSTART;
            e.source = Quelto::SRC_POLL;
            e.endTime = time + static_cast<int32_t>(random() % 6);
        } else if (kind == 1) {
            e.type = Quelto::POLLEND;
            e.source = Quelto::SRC_POLL;
        } else if (kind == 2) {
            e.type = Quelto::STARTUP;
        } else if (kind == 3) {
            e.type = Quelto::SHUTDOWN;
        } else {
            e.feature = "f";
            e.vendor = "v";
            e.user = users[random() % 3];
            e.host = "h";
            e.issued = random() % 4 == 0 ? 2 : 0;
            if (kind < 8) {
                e.type = Quelto::STATUS;
                e.source = Quelto::SRC_POLL;
                e.used = static_cast<int32_t>(random() % 3);
            } else {
                e.type = Quelto::CHANGE;
                const int32_t n = static_cast<int32_t>(random() % 3);
                if (random() % 5 == 0)
                    e.queued = random() % 2 ? n : -n;
                else
                    e.used = random() % 2 ? n : -n;
            }
        }
        events.push_back(e);
    }
    return events;
}

}  // namespace

// Whole correction passes over random days in every mode: nothing touches an erased
// element (the sanitizer and checked-container builds run this too), and starting the
// short windows near the walk gives exactly what walking them from the start gives.
TEST(CorrectionsRandom, EveryModeSameWithNearWindows) {
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        const EventList day = randomDay(random, 20 + round % 80);
        for (int32_t missing = 0; missing <= 3; ++missing) {
            for (int32_t zero = 0; zero <= 2; ++zero) {
                SCOPED_TRACE("round " + std::to_string(round) + " missing-out " +
                             std::to_string(missing) + " count-zero " + std::to_string(zero));
                Lines result[2];
                for (int near = 0; near < 2; ++near) {
                    CorrectionStages run;
                    run.rig.settings.missingOutMode = static_cast<MissingOutMode>(missing);
                    run.rig.settings.countZeroMode = static_cast<CountZeroMode>(zero);
                    run.rig.settings.ignorePollerCollisions = {round % 2 ? "all" : "p"};
                    run.zeroRules.walkWindowsFromStart = near == 0;
                    EventList events = day;
                    run.corrections.correctEvents(run.rig.product(round % 3 ? "p" : "q"), events);
                    for (const Event& e : events) result[near].push_back(DebugDump::dumpLine("", e));
                    // A ZERO count taken below 0 would wrap to a huge number.
                    for (const Event& e : events)
                        EXPECT_LT(e.zeroCount, 1000u) << DebugDump::dumpLine("", e);
                }
                ASSERT_EQ(result[0], result[1]);
            }
        }
    }
}
