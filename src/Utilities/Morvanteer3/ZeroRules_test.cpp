// Same-second and zero-duration rules on small streams: events in, events out (see
// StreamText.h for the notation).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/StreamText.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

using BuilderTest::BuilderRig;
using Quelto::CountZeroMode;
using Quelto::Event;
using Quelto::EventList;
using StreamText::parse;
using StreamText::show;
using StreamText::stream;
typedef std::vector<std::string> Lines;

namespace {

struct Case {
    const char* name;
    Lines in;
    Lines out;
};

// The rules over one rig.
struct ZeroStages {
    BuilderRig rig;
    Quelto::ZeroRules rules{rig.settings, rig.journal};
};

class ZeroRules : public ::testing::Test {
  protected:
    ZeroStages stages;
    BuilderRig& rig = stages.rig;
    Quelto::ZeroRules& rules = stages.rules;

    // mode -1: countZeroAsOne alone, as "count-one".
    Lines zero(const Lines& in, int32_t mode) {
        rig.products.clear();
        Quelto::ProductState& state = rig.product("p");
        rig.settings.countZeroMode = static_cast<CountZeroMode>(mode < 0 ? 1 : mode);
        EventList events = stream(in);
        if (mode < 0)
            rules.countZeroAsOne(state, events);
        else
            rules.correctZeroDuration(state, events);
        return show(events);
    }

    void table(const std::vector<Case>& cases, int32_t mode) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(zero(c.in, mode), c.out);
        }
    }
};

TEST_F(ZeroRules, SameSecondRules) {
    table(
        {
            {"check-in then checkout cancel", {"100 C a -1", "100 C a 1"}, {}},
            {"checkout then check-in stay",
             {"100 C a 1", "100 C a -1"},
             {"100 C a 1", "100 C a -1"}},
            {"check-in of 2, checkout of 1", {"100 C a -2", "100 C a 1"}, {"100 C a -1"}},
            {"check-in of 1, checkout of 2", {"100 C a -1", "100 C a 2"}, {"100 C a 1"}},
            {"other user", {"100 C a -1", "100 C b 1"}, {"100 C a -1", "100 C b 1"}},
            {"other second", {"100 C a -1", "101 C a 1"}, {"100 C a -1", "101 C a 1"}},
            // After the second check-in is used up, the first one is remembered again.
            {"two check-ins, one checkout of 2", {"100 C a -1", "100 C a -1", "100 C a 2"}, {}},
            // A STATUS in between is the remembered event: nothing pairs, nothing changes.
            {"STATUS only remembered",
             {"100 C a -1", "100 S a 1", "100 C a 1"},
             {"100 C a -1", "100 S a 1", "100 C a 1"}},
            {"checkouts joined", {"100 C a 1", "100 C a 1"}, {"100 C a 2"}},
            {"check-ins joined", {"100 C a -1", "100 C a -2"}, {"100 C a -3"}},
            {"ZERO records joined", {"100 Z a zc=1", "100 Z a zc=2"}, {"100 Z a 0 zc=3"}},
            {"not across seconds", {"100 C a 1", "101 C a 1"}, {"100 C a 1", "101 C a 1"}},
            {"a use of zero seconds stays",
             {"90 PS", "100 C a 1", "100 C a -1", "110 PE"},
             {"90 PS", "100 C a 1", "100 C a -1", "110 PE"}},
            {"pairs second by second",
             {"100 C a 1", "101 C b 1", "101 C a 1", "102 C a -1", "102 C a 1", "102 C b 1"},
             {"100 C a 1", "101 C b 1", "101 C a 1", "102 C b 1"}},
            // A stream whose times step back: events of one second still meet across it.
            {"cancel across a step back",
             {"100 C a -1", "101 C b 1", "100 C a 1"},
             {"101 C b 1"}},
            {"join across a step back",
             {"100 C a 1", "101 C b 1", "100 C a 1"},
             {"100 C a 2", "101 C b 1"}},
        },
        0);
}

TEST_F(ZeroRules, CountOne) {
    table(
        {
            {"check-in covered: one second later",
             {"90 PS", "100 C a 1", "100 C a -1", "110 PE"},
             {"90 PS", "100 C a 1", "101 C a -1", "110 PE"}},
            {"check-in larger: checkout one second earlier",
             {"90 PS", "100 C a 1", "100 C a -2", "110 PE"},
             {"90 PS", "99 C a 1", "100 C a -2", "110 PE"}},
            {"check-in moves past the same second to its place",
             {"100 C a 1", "100 C a -1", "100 C b 1", "101 C b 1"},
             {"100 C a 1", "100 C b 1", "101 C a -1", "101 C b 1"}},
            // Moved one second later, the check-in meets a checkout there and cancels it.
            {"shifted check-in cancels a checkout",
             {"100 C a 2", "100 C a -1", "101 C a 1", "105 ZE"},
             {"100 C a 2", "105 ZE"}},
            // The checkout moved one second earlier joins a checkout of that second.
            {"shifted checkout joins",
             {"90 PS", "99 C a 1", "100 C a 1", "100 C a -3"},
             {"90 PS", "99 C a 2", "100 C a -3"}},
            {"first element stays at the front",
             {"100 C a 1", "100 C a -2"},
             {"99 C a 1", "100 C a -2"}},
            // A second that the 32-bit time cannot move past: the use stays as it is.
            {"no shift past the last second",
             {"2147483647 C a 1", "2147483647 C a -1"},
             {"2147483647 C a 1", "2147483647 C a -1"}},
            {"no shift before the first second",
             {"-2147483648 C a 1", "-2147483648 C a -2"},
             {"-2147483648 C a 1", "-2147483648 C a -2"}},
        },
        1);
}

TEST_F(ZeroRules, CountAll) {
    table(
        {
            {"ZERO record whose count goes back to 0",
             {"90 PS", "100 C a 1", "100 C a -1", "110 PE"},
             {"90 PS", "100 C a 1", "100 Z a 0", "101 C a -1", "110 PE"}},
            {"checkout of 2, check-in of 2: count 2 taken off again",
             {"90 PS", "100 C a 1", "100 C a 1", "100 C a -2"},
             {"90 PS", "100 C a 2", "100 Z a 0", "101 C a -2"}},
            // The same-second rules cancel the second checkout against the check-in, so no
            // use is made one second long and the count stays.
            // Counted: 1 + 1 (two pairs). The cancelling then leaves one pair of 3, which
            // is made one second long; taking 3 off a count of 2 stops at 0.
            {"a count never goes below 0",
             {"100 C a 3", "100 C a -1", "100 C a 1", "100 C a -3"},
             {"100 C a 3", "100 Z a 0", "101 C a -3"}},
            {"ZERO record that keeps its count",
             {"90 PS", "100 C a 1", "100 C a -1", "100 C a 1"},
             {"90 PS", "100 C a 1", "100 Z a 0 zc=1"}},
        },
        2);
}

TEST_F(ZeroRules, CountZeroEventsFillsCandidates) {
    EventList events = stream({"100 C a 2", "100 C a -1", "200 C b 1", "200 C b -3"});
    rules.countZeroEvents(rig.product("p"), events);
    const Quelto::EventMap& candidates = rig.product("p").zeroCandidates;
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates.at("100;f;v;a;h").zeroCount, 1u);
    EXPECT_EQ(candidates.at("200;f;v;b;h").zeroCount, 1u);
}

// A use made one second long is taken off the candidate under the key zeroKey() makes for
// it; keys whose time is written another way name no such use and keep their count.
TEST_F(ZeroRules, ShiftsTakeOffTheirOwnCandidate) {
    rig.settings.countZeroMode = CountZeroMode::COUNT_ALL;
    Quelto::EventMap& candidates = rig.product("p").zeroCandidates;
    const Lines keys = {"100;f;v;a;h",  "-5;f;v;a;h",   "0100;f;v;a;h",
                        "+100;f;v;a;h", " 100;f;v;a;h", "100;f;v;a;h;"};
    for (const std::string& key : keys) {
        Event e = parse("100 C a 1");
        e.zeroCount = 1;
        candidates[key] = e;
    }
    EventList events = stream({"-5 C a 1", "-5 C a -1", "100 C a 1", "100 C a -1"});
    rules.countZeroAsOne(rig.product("p"), events);
    for (const std::string& key : keys)
        EXPECT_EQ(candidates.at(key).zeroCount, key == keys[0] || key == keys[1] ? 0u : 1u) << key;
}

TEST_F(ZeroRules, Windows) {
    const Lines in = {"100 C a -1", "100 C a 1",  "105 C a -1",
                      "105 C a 1",  "108 C a -1", "108 C a 1"};
    struct Window {
        long from, span;
        Lines out;
    };
    const std::vector<Window> windows = {
        {0, 0, {}},
        {105, 2, {"100 C a -1", "100 C a 1", "108 C a -1", "108 C a 1"}},
        {101, 4, {"100 C a -1", "100 C a 1", "108 C a -1", "108 C a 1"}},
        {106, 2, {"100 C a -1", "100 C a 1", "105 C a -1", "105 C a 1"}},
        {0, 5, {"108 C a -1", "108 C a 1"}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(std::to_string(w.from) + "," + std::to_string(w.span));
        EventList events = stream(in);
        EventList::iterator position = events.begin();
        rules.removeInOut(events, position, w.from, w.span);
        EXPECT_EQ(show(events), w.out);
        EXPECT_TRUE(position == events.begin());  // kept valid when its element went
    }
}

TEST_F(ZeroRules, FloatEvent) {
    // Already in order: nothing changes.
    EventList events = stream({"100 C a 1", "101 C b 1", "102 C a -1"});
    EventList::iterator position = std::next(events.begin());
    rules.floatEvent(events, position);
    EXPECT_EQ(show(events), Lines({"100 C a 1", "101 C b 1", "102 C a -1"}));
    EXPECT_EQ(show(*position), "101 C b 1");

    // Forward: past every earlier element, nothing else runs.
    events = stream({"103 C a 1", "101 C a 1", "103 C b 1"});
    position = events.begin();
    rules.floatEvent(events, position);
    EXPECT_EQ(show(events), Lines({"101 C a 1", "103 C a 1", "103 C b 1"}));
    EXPECT_EQ(show(*position), "103 C a 1");

    // Backward: then the same-second rules run over its second and the next two.
    events = stream({"90 PS", "100 C a 1", "100 C b 1", "100 C a 1", "102 C a 1", "103 C a 1"});
    position = std::prev(events.end(), 3);
    position->time = 99;
    rules.floatEvent(events, position);
    EXPECT_EQ(show(events),
              Lines({"90 PS", "99 C a 1", "100 C a 1", "100 C b 1", "102 C a 1", "103 C a 1"}));

    events = stream({"90 PS", "100 C a 1", "100 C b 1", "100 C a 1", "101 C a 1"});
    position = std::prev(events.end(), 2);
    rules.floatEvent(events, position);  // stays; its second's checkouts join
    EXPECT_EQ(show(events), Lines({"90 PS", "100 C a 2", "100 C b 1", "101 C a 1"}));
    EXPECT_EQ(show(*position), "100 C a 2");  // the first of its second
}

TEST_F(ZeroRules, RemoveEventKeepsTheOtherPosition) {
    EventList events = stream({"1 C a 1", "2 C a 1", "3 C a 1"});
    EventList::iterator position = std::next(events.begin());
    EventList::iterator other = position;
    Quelto::ZeroRules::removeEvent(events, position, other);
    EXPECT_EQ(show(*position), "3 C a 1");
    EXPECT_TRUE(other == position);
    other = events.begin();
    Quelto::ZeroRules::removeEvent(events, position, other);
    EXPECT_TRUE(position == events.end());
    EXPECT_EQ(show(*other), "1 C a 1");
}

// The rules that a shift runs may erase the event the walk stands on or one it remembers.
// The walk then goes on with the element after it, and a remembered event that is gone
// counts as not remembered (the sanitizer build catches any touch of an erased element).
TEST_F(ZeroRules, ErasedPositionsAreNotTouched) {
    table(
        {
            // The checkout moves to 99; joining the two check-ins of 100 erases the one
            // the walk stands on.
            {"walk position erased",
             {"90 PS", "100 C a -1", "100 C a 1", "100 C a -2"},
             {"90 PS", "99 C a 1", "100 C a -3"}},
            // Joining b's checkouts erases the one remembered for b: b's check-in finds no
            // checkout and stays where it is.
            {"remembered event erased",
             {"90 PS", "100 C a 1", "100 C b 1", "100 C b 1", "100 C a -2", "100 C b -1"},
             {"90 PS", "99 C a 1", "100 C b 2", "100 C a -2", "100 C b -1"}},
        },
        -1);
}

// A random stream of one feature and a few users in a few seconds, with poll and server
// markers; unordered when asked (as a "min" repair can leave it).
EventList randomStream(std::mt19937& random, int length, bool ordered) {
    const char* users[] = {"a", "b", "c"};
    EventList events;
    int32_t time = 1000;
    for (int i = 0; i < length; ++i) {
        if (random() % 3 == 0) time += static_cast<int32_t>(random() % 3);
        Event e;
        e.time = ordered ? time : time + static_cast<int32_t>(random() % 4) - 2;
        const unsigned kind = random() % 20;
        if (kind == 0) {
            e.type = Quelto::POLLEND;
        } else if (kind == 1) {
            e.type = Quelto::STARTUP;
        } else {
            e.feature = "f";
            e.vendor = "v";
            e.user = users[random() % 3];
            e.host = "h";
            e.type = kind == 2 ? Quelto::STATUS : kind == 3 ? Quelto::ZERO : Quelto::CHANGE;
            e.used = static_cast<int32_t>(random() % 3) + (kind == 4 ? 0 : 1);
            if (random() % 2) e.used = -e.used;
            if (e.type == Quelto::ZERO) e.zeroCount = random() % 3;
        }
        events.push_back(e);
    }
    return events;
}

Lines full(const EventList& events) {
    Lines out;
    for (const Event& e : events) out.push_back(Quelto::DebugDump::dumpLine("", e));
    return out;
}

// Starting the short windows near the walk gives exactly the stream and the ZERO counts
// that walking every window from the first element gives.
TEST_F(ZeroRules, NearWindowsMatchFullWalks) {
    std::mt19937 random(20240229);
    for (int round = 0; round < 600; ++round) {
        const bool ordered = round % 4 != 3;
        const EventList in = randomStream(random, 10 + round % 60, ordered);
        for (int32_t mode = 1; mode <= 2; ++mode) {
            SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(mode));
            Lines result[2];
            Lines zeros[2];
            for (int near = 0; near < 2; ++near) {
                ZeroStages run;
                Quelto::ProductState& state = run.rig.product("p");
                run.rig.settings.countZeroMode = static_cast<CountZeroMode>(mode);
                run.rules.walkWindowsFromStart = near == 0;
                EventList events = in;
                run.rules.correctZeroDuration(state, events);
                result[near] = full(events);
                for (const auto& entry : state.zeroCandidates)
                    zeros[near].push_back(entry.first + " " +
                                          std::to_string(entry.second.zeroCount));
            }
            ASSERT_EQ(result[0], result[1]);
            ASSERT_EQ(zeros[0], zeros[1]);
        }
    }
}

// A day long enough that the walk lets go of the seconds it has passed (and builds them
// again when a window returns to them) still gives exactly the full walks' stream.
TEST_F(ZeroRules, LongDaysMatchFullWalks) {
    std::mt19937 random(77);
    EventList in;
    for (int32_t time = 1000; time < 8000; ++time) {
        for (int n = static_cast<int>(random() % 8); n > 0; --n) {
            Event e;
            e.time = time;
            e.type = Quelto::CHANGE;
            e.feature = "f";
            e.vendor = "v";
            e.user = "u" + std::to_string(random() % 4);
            e.host = "h";
            e.used = random() % 2 ? 1 : -1;
            in.push_back(e);
        }
    }
    Lines result[2];
    for (int near = 0; near < 2; ++near) {
        ZeroStages run;
        run.rig.settings.countZeroMode = CountZeroMode::COUNT_ALL;
        run.rules.walkWindowsFromStart = near == 0;
        EventList events = in;
        run.rules.correctZeroDuration(run.rig.product("p"), events);
        result[near] = full(events);
    }
    ASSERT_EQ(result[0], result[1]);
}

}  // namespace
