#include "Utilities/Morvanteer3/HeldStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Quelto::EventMap;
using Quelto::HeldStates;

namespace {

std::vector<std::string> keys(const HeldStates::Selection& entries) {
    std::vector<std::string> out;
    for (EventMap::iterator it : entries) out.push_back(it->first);
    return out;
}

EventMap::iterator add(EventMap& map, const std::string& key, int32_t used) {
    EventMap::iterator it = map.insert(std::make_pair(key, Quelto::Event())).first;
    it->second.used = used;
    return it;
}

const auto all = [](EventMap::iterator) { return true; };

}  // namespace

TEST(HeldStates, ListsHoldersOnceInKeyOrderAndDropsThoseThatGaveBack) {
    EventMap map;
    add(map, "f;v;b;h", 1);
    add(map, "f;v;a;h", 0);
    add(map, "f;v;c;h", 2);
    HeldStates held;
    held.start(map);
    EXPECT_TRUE(held.tracking());
    EXPECT_EQ(held.size(), 2u);

    // Noted in reverse key order, one of them twice, one holding nothing.
    EventMap::iterator a = map.find("f;v;a;h");
    EventMap::iterator d = add(map, "f;v;d;h", 0);
    EventMap::iterator e = add(map, "f;v;e;h", 1);
    held.note(e);
    held.note(d);
    held.note(e);
    a->second.used = 3;
    held.note(a);

    HeldStates::Selection out;
    held.collect(all, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;b;h", "f;v;c;h", "f;v;e;h"}));

    // Gave back: dropped, and listed again once it holds again.
    map.find("f;v;b;h")->second.used = 0;
    e->second.used = -1;
    held.collect(all, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;c;h"}));
    EXPECT_EQ(held.size(), 2u);
    e->second.used = 1;
    held.note(e);
    held.collect([](EventMap::iterator it) { return it->first != "f;v;c;h"; }, out);
    EXPECT_EQ(keys(out), (std::vector<std::string>{"f;v;a;h", "f;v;e;h"}));
    EXPECT_EQ(held.size(), 3u);  // a filter does not drop a holder

    held.stop();
    EXPECT_FALSE(held.tracking());
    EXPECT_EQ(held.size(), 0u);
}
