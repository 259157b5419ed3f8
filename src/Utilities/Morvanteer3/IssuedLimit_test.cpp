// The licenses issued as a bound on the uses the corrections guess, on small streams through
// a whole correction pass (see StreamText.h for the notation). Feature f has 2 licenses
// (i=2); missing checkouts are repaired after the last POLLEND ("med").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/Corrections.h"
#include "Utilities/Morvanteer3/StreamText.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

namespace {

typedef std::vector<std::string> Lines;

// One stream before and after correction, both in the StreamText notation. The inputs give i=
// once, while the expected lines carry it on every S and C line.
struct Case {
    const char* name;
    Lines in;
    Lines out;
};

// Runs one whole correction pass and returns the stream as text. The rig, the rules and the
// corrections are built anew on each call, so no count or issued number carries over from one case
// to the next. correctEvents works on the list in place, which is why the same list is shown
// afterwards.
Lines correct(const Lines& in, int32_t missingOut = 1) {
    BuilderTest::BuilderRig rig;
    rig.settings.missingOutMode = static_cast<Quelto::MissingOutMode>(missingOut);
    Quelto::ZeroRules zeroRules(rig.settings, rig.journal);
    Quelto::Corrections corrections(rig.settings, rig.journal, zeroRules);
    Quelto::EventList events = StreamText::stream(in);
    corrections.correctEvents(rig.product("p"), events);
    return StreamText::show(events);
}

// With 2 issued, a and b hold both licenses, so c at 150 makes 3 and a must end just before it.
// With d at 200 as well the counts are 3 and 4: ending a at 150 leaves 2 and 3, so b ends at 200.
// Marks at the time of the last evidence are passed over, which is why a lost c is not ended by
// its own checkout at 150, and why a, seen again at 170, lasts until 400. A check-in given back at
// the poll's start stands before the PS line.
TEST(IssuedLimit, LostCheckIns) {
    // Polls at 100 and 400 (the one at 400 no longer lists a); a's check-in never came.
    const std::vector<Case> cases = {
        {"the feature is over its licenses after the use's last evidence: it ends there",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "400 PS 402",
          "400 S b 1", "400 S c 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C a -1 i=2",
          "150 C c 1 i=2", "400 PS", "400 S b 1 i=2", "400 S c 1 i=2", "402 PE"}},
        {"never over its licenses: the use ends at the poll's start as before",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C b -1", "160 C c 1",
          "400 PS 402", "400 S c 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C b -1 i=2",
          "160 C c 1 i=2", "400 C a -1 i=2", "400 PS", "400 S c 1 i=2", "402 PE"}},
        {"two lost uses end, in key order, at the first excess each leaves",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "200 C d 1",
          "400 PS 402", "400 S c 1", "400 S d 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C a -1 i=2",
          "150 C c 1 i=2", "200 C b -1 i=2", "200 C d 1 i=2", "400 PS", "400 S c 1 i=2",
          "400 S d 1 i=2", "402 PE"}},
        {"a use of two licenses gives back only the excess; the rest ends at the poll",
         {"100 PS 102", "100 S a 2 i=3", "100 S b 1", "102 PE", "150 C b -1", "160 C c 1",
          "170 C d 1", "400 PS 402", "400 S c 1", "400 S d 1", "402 PE"},
         {"100 PS", "100 S a 2 i=3", "100 S b 1 i=3", "102 PE", "150 C b -1 i=3",
          "160 C c 1 i=3", "170 C a -1 i=3", "170 C d 1 i=3", "400 C a -1 i=3", "400 PS",
          "400 S c 1 i=3", "400 S d 1 i=3", "402 PE"}},
        {"the excess comes from uses the next poll lists: untouched",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "400 PS 402",
          "400 S a 1", "400 S b 1", "400 S c 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C c 1 i=2", "400 PS",
          "400 S a 1 i=2", "400 S b 1 i=2", "400 S c 1 i=2", "402 PE"}},
        {"the excess is the lost use's own checkout: it ends at the poll's start",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "400 PS 402",
          "400 S a 1", "400 S b 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C c 1 i=2",
          "400 C c -1 i=2", "400 PS", "400 S a 1 i=2", "400 S b 1 i=2", "402 PE"}},
        {"an excess before the use's last evidence does not count",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "160 C c -1",
          "170 C a 0", "400 PS 402", "400 S b 1", "402 PE"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C c 1 i=2",
          "160 C c -1 i=2", "170 C a 0 i=2", "400 C a -1 i=2", "400 PS", "400 S b 1 i=2",
          "402 PE"}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(correct(c.in), c.out);
    }
}

// A checkout first put at 102 stays there if its license fits at every later count: with 3 issued
// and a highest count of 2, it does. With 2 issued and both held, it moves behind the check-in at
// 130 that leaves 1, or to 160 when nothing is freed. In the last case the poll at 400 leaves a
// count of 2, so d begins at 450, where b's check-in makes it 1. Had a's license stayed in the
// count, 450 would still show 2 and d would begin at 460.
TEST(IssuedLimit, MissingCheckouts) {
    // c's checkout was lost; its check-in at 160 gets one inserted after the POLLEND at 102.
    const std::vector<Case> cases = {
        {"the feature was full until 130: the use begins when it frees a license",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "130 C b -1", "160 C c -1"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "130 C b -1 i=2",
          "130 C c 1 i=2", "160 C c -1 i=2"}},
        {"the use begins after the last instant at which it would be over",
         {"100 PS 102", "100 S a 1 i=2", "102 PE", "130 C b 1", "135 C a -1", "140 C d 1",
          "145 C b -1", "160 C c -1"},
         {"100 PS", "100 S a 1 i=2", "102 PE", "130 C b 1 i=2", "135 C a -1 i=2",
          "140 C d 1 i=2", "145 C b -1 i=2", "145 C c 1 i=2", "160 C c -1 i=2"}},
        {"a license free all along: the checkout stays after the poll",
         {"100 PS 102", "100 S a 1 i=3", "102 PE", "130 C b 1", "140 C b -1", "160 C c -1"},
         {"100 PS", "100 S a 1 i=3", "102 PE", "102 C c 1 i=3", "130 C b 1 i=3",
          "140 C b -1 i=3", "160 C c -1 i=3"}},
        {"full up to the check-in: a use of no length",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "160 C c -1"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "160 C c 1 i=2",
          "160 C c -1 i=2"}},
        // a's check-in was lost too: the poll at 400 ended it at 150, and the count that
        // poll leaves (b and c) is where the next poll's window starts.
        {"after a later poll: the count that poll left, with its repairs",
         {"100 PS 102", "100 S a 1 i=2", "100 S b 1", "102 PE", "150 C c 1", "400 PS 402",
          "400 S b 1", "400 S c 1", "402 PE", "450 C b -1", "460 C d -1"},
         {"100 PS", "100 S a 1 i=2", "100 S b 1 i=2", "102 PE", "150 C a -1 i=2",
          "150 C c 1 i=2", "400 PS", "400 S b 1 i=2", "400 S c 1 i=2", "402 PE",
          "450 C b -1 i=2", "450 C d 1 i=2", "460 C d -1 i=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed EXPECT_EQ does not stop the loop, so the remaining cases still run.
        EXPECT_EQ(correct(c.in), c.out);
    }
}

// Without i= the issued number stays 0, which means unknown and not "none may be used": endLostUse
// skips its search and placeMissingOut returns the checkout where it stands.
TEST(IssuedLimit, UnknownIssuedCountWatchesNothing) {
    const Lines in = {"100 PS 102", "100 S a 1", "100 S b 1", "102 PE", "150 C c 1",
                      "160 C d -1", "400 PS 402", "400 S b 1", "400 S c 1", "402 PE"};
    // Both guesses keep their default places: d's checkout after the POLLEND at 102, and a's
    // check-in before the poll at 400. With i=2 on the first use, d's checkout would move to 160
    // and a would end at 150.
    EXPECT_EQ(correct(in), Lines({"100 PS", "100 S a 1", "100 S b 1", "102 PE", "102 C d 1",
                                  "150 C c 1", "160 C d -1", "400 C a -1", "400 PS",
                                  "400 S b 1", "400 S c 1", "402 PE"}));
}

}  // namespace
