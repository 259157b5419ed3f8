#include "Tools/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace Quelto {
namespace {

TEST(NodePool, NodesAreDistinctAlignedAndReusedAcrossBlocks) {
    for (std::size_t asked : {1, 8, 24, 96, 100, 70000}) {
        NodePool pool(asked);
        EXPECT_GE(pool.nodeSize(), asked);
        EXPECT_EQ(0u, pool.nodeSize() % alignof(void*));
        // More nodes than one block holds; each can be written whole without touching
        // another.
        const std::size_t count = 2 * NodePool::BlockBytes / pool.nodeSize() + 3;
        std::vector<char*> nodes;
        for (std::size_t i = 0; i < count; ++i) {
            char* p = static_cast<char*>(pool.take());
            ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(void*));
            std::memset(p, static_cast<int>(i & 0xff), pool.nodeSize());
            nodes.push_back(p);
        }
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < pool.nodeSize(); b += 7)
                ASSERT_EQ(static_cast<char>(i & 0xff), nodes[i][b]) << asked << " " << i;
        EXPECT_EQ(count, std::set<char*>(nodes.begin(), nodes.end()).size());

        // Given back and taken again: the same nodes, no new block.
        const std::size_t held = pool.heldBytes();
        for (char* p : nodes) pool.give(p);
        std::set<char*> again;
        for (std::size_t i = 0; i < count; ++i) again.insert(static_cast<char*>(pool.take()));
        EXPECT_EQ(std::set<char*>(nodes.begin(), nodes.end()), again);
        EXPECT_EQ(held, pool.heldBytes());
        for (char* p : again) pool.give(p);
    }
}

TEST(NodePool, ListWithPooledNodesBehavesAsAList) {
    typedef std::list<std::string, PooledAllocator<std::string>> Strings;
    Strings a;
    for (int i = 0; i < 5000; ++i) a.push_back(std::to_string(i));
    Strings::iterator mid = std::next(a.begin(), 2500);
    // Erasing elsewhere keeps iterators valid; a copy, a splice and a swap keep the contents.
    a.erase(a.begin(), std::next(a.begin(), 100));
    EXPECT_EQ("2500", *mid);
    Strings b(a);
    Strings c;
    c.splice(c.end(), a, mid, a.end());
    EXPECT_EQ(2400u, a.size());
    EXPECT_EQ(2500u, c.size());
    EXPECT_EQ("2500", c.front());
    b.swap(c);
    EXPECT_EQ(4900u, c.size());
    EXPECT_EQ("100", c.front());
    EXPECT_EQ("4999", b.back());

    // Nodes freed by one list are taken by the next one of the same type.
    std::set<const std::string*> before;
    for (const Strings* s : {&a, &b, &c})
        for (const std::string& e : *s) before.insert(&e);
    a.clear();
    b.clear();
    c.clear();
    Strings d(9000, "x");
    for (const std::string& e : d) ASSERT_EQ(1u, before.count(&e));
}

}  // namespace
}  // namespace Quelto
