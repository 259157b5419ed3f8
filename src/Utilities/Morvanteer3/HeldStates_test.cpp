/*
 * Follows one HeldStates through a day in small: start() on three states, notes of new and changed
 * ones, then collects in which states give back, hold again or are filtered out. Keys are compared
 * as texts, so the expected lists also show the order. size() is checked beside them, because it
 * counts the listed states and not those picked.
 */
#include "Utilities/Morvanteer3/HeldStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Quelto::HeldStates;
using Quelto::WorkingState;
using Quelto::WorkingStates;

namespace {

std::vector<std::string> keys(const HeldStates::Selection& states) {
    std::vector<std::string> out;
    for (const WorkingState* s : states) out.push_back(s->key.text());
    return out;
}

// key: four names joined by ";" (none of them holding one).
WorkingState* add(WorkingStates& states, const std::string& key, int32_t used) {
    // For "f;v;b;h" the separators are found at 1, 3 and 5, which gives the fields f, v, b and h.
    const std::size_t a = key.find(';'), b = key.find(';', a + 1), c = key.find(';', b + 1);
    Quelto::Event e;
    e.feature = key.substr(0, a);
    e.vendor = key.substr(a + 1, b - a - 1);
    e.user = key.substr(b + 1, c - b - 1);
    e.host = key.substr(c + 1);
    states.emplace_back(Quelto::UsageKey::of(e), Quelto::Event());
    states.back().state.used = used;
    // The test goes on using such pointers after adding more states, so WorkingStates must not
    // move its elements when it grows.
    return &states.back();
}

WorkingState* find(WorkingStates& states, const std::string& key) {
    for (WorkingState& s : states)
        if (s.key.text() == key) return &s;
    return nullptr;
}

const auto all = [](const WorkingState*) { return true; };

}  // namespace

TEST(HeldStates, ListsHoldersOnceInKeyOrderAndDropsThoseThatGaveBack) {
    WorkingStates map;
    add(map, "f;v;b;h", 1);
    add(map, "f;v;a;h", 0);
    add(map, "f;v;c;h", 2);
    HeldStates held;
    held.start(map);
    EXPECT_TRUE(held.tracking());
    EXPECT_EQ(held.size(), 2u);

    // Noted in reverse key order, one of them twice, one holding nothing.
    WorkingState* a = find(map, "f;v;a;h");
    WorkingState* d = add(map, "f;v;d;h", 0);
    WorkingState* e = add(map, "f;v;e;h", 1);
    held.note(e);
    held.note(d);
    held.note(e);
    // used is raised before the note, since note() passes over a state that holds nothing.
    a->state.used = 3;
    held.note(a);

    HeldStates::Selection out;
    held.collect(all, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;b;h", "f;v;c;h", "f;v;e;h"}));

    // Gave back: dropped, and listed again once it holds again.
    find(map, "f;v;b;h")->state.used = 0;
    // A negative count is no holding either. The collect also clears e's held mark, without which
    // the later note(e) would be ignored.
    e->state.used = -1;
    held.collect(all, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;c;h"}));
    EXPECT_EQ(held.size(), 2u);
    e->state.used = 1;
    held.note(e);
    held.collect([](const WorkingState* s) { return s->key.text() != "f;v;c;h"; }, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;e;h"}));
    EXPECT_EQ(held.size(), 3u);  // a filter does not drop a holder

    held.stop();
    EXPECT_FALSE(held.tracking());
    EXPECT_EQ(held.size(), 0u);
}
