/*
 * Checks selection by shard and by name: fixed hash values, a split without gaps or overlap, the
 * reading of shard texts, the judgement of files by their names, and the log names and
 * descriptions.
 */
#include "Utilities/Morvanteer3/ProductSelection.h"

#include <gtest/gtest.h>

#include "Tools/NameHash.h"

using Quelto::ProductSelection;

// The shard of a product is FNV-1a 32 of its bytes modulo N, plus one: fixed values, so that
// a change of the rule (which would move products between shards of an archive) shows here.
TEST(ProductSelection, ShardOfIsTheDocumentedHash) {
    // fnv1a32("a") = 0xe40c292c = 3826002220; fnv1a32("foobar") = 0xbf9cf968 = 3214735720.
    EXPECT_EQ(ProductSelection::shardOf("a", 2), 1u);
    // The remainder is 5, so "a" falls in shard 6 of 7.
    EXPECT_EQ(ProductSelection::shardOf("a", 7), 3826002220u % 7 + 1);
    // The hash ends in the digit 0, so its remainder by 10 is 0 and the shard is the first.
    EXPECT_EQ(ProductSelection::shardOf("foobar", 10), 1u);
    // The remainder is 1, so the shard is 2 of 3.
    EXPECT_EQ(ProductSelection::shardOf("foobar", 3), 3214735720u % 3 + 1);
    EXPECT_EQ(ProductSelection::shardOf("anything", 1), 1u);
}

TEST(ProductSelection, EveryProductInExactlyOneShard) {
    const char* products[] = {"alfcad", "bormesh", "cortis", "dunelab", "elkfem", "fjordsim",
                              "", "a;b", "\xff"};
    for (uint32_t n : {1u, 2u, 3u, 8u}) {
        for (const char* p : products) {
            int owners = 0;
            // Each selects answer adds 0 or 1, so the sum counts the shards that claim the
            // product: 0 would mean it is never built, 2 that two shards build it.
            for (uint32_t i = 1; i <= n; ++i) owners += ProductSelection::shard(i, n).selects(p);
            EXPECT_EQ(owners, 1) << p << " of " << n;
        }
    }
}

TEST(ProductSelection, ParseShard) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t index, count;
    };
    // Leading zeros are accepted and read as decimal, so 08/08 gives 8 and 8. 1/1000001 is one
    // above the largest count, while 1/9999999999 already fails on its ten digits.
    const Case cases[] = {
        {"1/1", true, 1, 1},       {"2/8", true, 2, 8},        {"08/08", true, 8, 8},
        {"1/1000000", true, 1, 1000000},
        {"0/1", false, 0, 0},      {"2/1", false, 0, 0},       {"1/0", false, 0, 0},
        {"1/", false, 0, 0},       {"/1", false, 0, 0},        {"1", false, 0, 0},
        {"-1/2", false, 0, 0},     {"1/2/3", false, 0, 0},     {" 1/2", false, 0, 0},
        {"1/1000001", false, 0, 0}, {"1/9999999999", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The value 99 occurs in none of the cases, so it shows whether a refused text left the
        // index untouched.
        uint32_t index = 99, count = 99;
        EXPECT_EQ(ProductSelection::parseShard(c.text, index, count), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(index, c.index) << c.text;
            EXPECT_EQ(count, c.count) << c.text;
        } else {
            EXPECT_EQ(index, 99u) << c.text;
        }
    }
}

TEST(ProductSelection, FilesByTheirNames) {
    const ProductSelection all;
    const ProductSelection one = ProductSelection::named({"alfcad"});
    EXPECT_TRUE(all.mayHold("LMSTAT-bormesh-20030106T0600Z.in.gz", true));
    EXPECT_TRUE(one.mayHold("LMSTAT-alfcad-20030106T0600Z.in.gz", true));
    EXPECT_FALSE(one.mayHold("LMSTAT-bormesh-20030106T0600Z.in.gz", true));
    // Here the time stands before the product; the answer false shows that the product is found in
    // this form of name too.
    EXPECT_FALSE(one.mayHold("LMSTAT-20030107T000000Z-bormesh-NESK.in.gz", true));
    EXPECT_FALSE(one.mayHold("bormesh-20030106T0600Z.in.gz", false));
    EXPECT_TRUE(one.mayHold("alfcad-20030106T0600Z.in.gz", false));
    // A name that stands for no product may hold any.
    EXPECT_TRUE(one.mayHold("junk-binary.in", false));
    EXPECT_TRUE(one.mayHold("LMSTAT-bormesh-20030106T0600Z-resent.in.gz", true));
}

TEST(ProductSelection, ShardLogFile) {
    const ProductSelection shard = ProductSelection::shard(2, 8);
    EXPECT_EQ(shard.logFileName("NESK.log"), "NESK.shard-2-of-8.log");
    // The last dot belongs to the directory q.d, so the tag goes to the end of the path.
    EXPECT_EQ(shard.logFileName("/var/log/q.d/NESK"), "/var/log/q.d/NESK.shard-2-of-8");
    EXPECT_EQ(shard.logFileName(".hidden"), ".hidden.shard-2-of-8");
    EXPECT_EQ(ProductSelection().logFileName("NESK.log"), "NESK.log");
    EXPECT_EQ(ProductSelection::named({"a"}).logFileName("NESK.log"), "NESK.log");
    EXPECT_EQ(shard.describe(), "shard 2 of 8");
    // The names are held in a sorted set, so b and a come out as a, b whatever order they were
    // given in.
    EXPECT_EQ(ProductSelection::named({"b", "a"}).describe(), "products a, b");
    EXPECT_EQ(ProductSelection().describe(), "every product");
}
