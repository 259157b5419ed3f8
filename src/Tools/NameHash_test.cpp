#include "Tools/NameHash.h"

#include <gtest/gtest.h>

using Quelto::NameHash;

// The published FNV-1a test values, a byte above 0x7f (a signed char must not leak in) and
// a NUL inside the name (every byte counts, not a C string).
TEST(NameHash, KnownValues) {
    EXPECT_EQ(NameHash::fnv1a32(""), 0x811c9dc5u);
    EXPECT_EQ(NameHash::fnv1a32("a"), 0xe40c292cu);
    EXPECT_EQ(NameHash::fnv1a32("foobar"), 0xbf9cf968u);
    EXPECT_EQ(NameHash::fnv1a32("\xff"), (0x811c9dc5u ^ 0xffu) * 16777619u);
    EXPECT_EQ(NameHash::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(NameHash::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(NameHash::fnv1a64("foobar"), 0x85944171f73967e8ull);
    EXPECT_NE(NameHash::fnv1a32(std::string("a\0b", 3)), NameHash::fnv1a32("a"));
}
