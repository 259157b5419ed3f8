/*
 * Checks the command line reader from outside, through its constructors and getters: accepted
 * lines with the values they yield, refused lines with a piece of their message, and the product
 * selection that results. The words go in as lists without a program name, except for one argv
 * array. Placeholders such as "D1" serve as dates because the reader does not look into their
 * text.
 */
#include "Utilities/Morvanteer3/CommandLine.h"

#include <gtest/gtest.h>

using Quelto::CommandLine;

// The getters are compared after ok() is asserted, so a refused line stops the test with its
// message instead of a row of follow-up failures.
TEST(CommandLine, AcceptedForms) {
    CommandLine plain({"2003-01-05", "2003-01-06"});
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain.mode(), CommandLine::Mode::BUILD);
    EXPECT_EQ(plain.start(), "2003-01-05");
    EXPECT_EQ(plain.end(), "2003-01-06");
    EXPECT_TRUE(plain.confFile().empty());
    EXPECT_FALSE(plain.verbose());

    // Equal start and end dates are accepted here; their order is not this class's concern.
    CommandLine withConf({"-v", "-c", "/etc/x.conf", "20030105", "20030105"});
    ASSERT_TRUE(withConf.ok()) << withConf.error();
    EXPECT_TRUE(withConf.verbose());
    EXPECT_EQ(withConf.confFile(), "/etc/x.conf");

    CommandLine check({"--check", "-c", "a.conf"});
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check.mode(), CommandLine::Mode::CHECK);
    EXPECT_EQ(check.confFile(), "a.conf");

    EXPECT_EQ(CommandLine({"--help"}).mode(), CommandLine::Mode::HELP);
    EXPECT_EQ(CommandLine({"--version"}).mode(), CommandLine::Mode::VERSION);
    // The argv form carries the program name at index 0, which must be skipped: were it kept,
    // "nesk" would count as a date.
    const char* argv[] = {"nesk", "--check"};
    EXPECT_EQ(CommandLine(2, argv).mode(), CommandLine::Mode::CHECK);
}

TEST(CommandLine, RefusedFormsNameTheWord) {
    struct Case {
        std::vector<std::string> words;
        // Usually the offending word; where a word is lacking or two options clash, a fragment of
        // the message such as "end date" or "exclude" stands in.
        const char* named;  // must appear in the error
    };
    // Several rows pin down a boundary. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits,
    // turning "1/4294967297" into a valid 1/1. The row with ".." has no dates, yet the message
    // must name "..", since a product name is judged during the walk and the dates are counted
    // after it.
    const Case cases[] = {
        {{"--bogus", "D1", "D2"}, "--bogus"},
        {{"-x", "D1", "D2"}, "-x"},
        {{"D1", "D2", "D3"}, "D3"},
        {{"D1", "D2", "-c", "f"}, "-c"},
        {{"D1", "-c", "f", "D2"}, "-c"},
        {{"-c", "f", "-v", "D1", "D2"}, "-v"},
        {{"-c", "a", "-c", "b", "D1", "D2"}, "-c"},
        {{"-c"}, "-c"},
        {{"D1"}, "end date"},
        {{}, "dates"},
        {{"--check", "D1"}, "D1"},
        {{"--help", "D1", "D2"}, "--help"},
        {{"--shard", "0/2", "D1", "D2"}, "0/2"},
        {{"--shard", "3/2", "D1", "D2"}, "3/2"},
        {{"--shard", "1/0", "D1", "D2"}, "1/0"},
        {{"--shard", "+1/2", "D1", "D2"}, "+1/2"},
        {{"--shard", "1/2x", "D1", "D2"}, "1/2x"},
        {{"--shard", "1", "D1", "D2"}, "--shard"},
        {{"--shard", "1/4294967297", "D1", "D2"}, "1/4294967297"},
        {{"--shard", "1/1000001", "D1", "D2"}, "1/1000001"},
        {{"--shard"}, "--shard"},
        {{"--shard", "1/2", "--shard", "2/2", "D1", "D2"}, "twice"},
        {{"--shard", "1/2", "--product", "a", "D1", "D2"}, "exclude"},
        {{"--product", "a/b", "D1", "D2"}, "a/b"},
        {{"--product", "", "D1", "D2"}, "--product"},
        {{"--product", ".."}, ".."},
        {{"--product"}, "--product"},
        {{"-c", "f", "--shard", "1/2", "D1", "D2"}, "--shard"},
        {{"D1", "D2", "--product", "a"}, "--product"},
    };
    for (const Case& c : cases) {
        CommandLine line(c.words);
        EXPECT_FALSE(line.ok()) << c.named;
        EXPECT_NE(line.error().find(c.named), std::string::npos) << line.error();
    }
}

// Without either option the default selection stays in place and takes everything.
TEST(CommandLine, ProductSelection) {
    CommandLine none({"D1", "D2"});
    EXPECT_TRUE(none.selection().everything());

    CommandLine shard({"--shard", "2/3", "-c", "f", "D1", "D2"});
    ASSERT_TRUE(shard.ok()) << shard.error();
    EXPECT_TRUE(shard.selection().isShard());
    // The index is kept as typed, counted from 1, not shifted to 0.
    EXPECT_EQ(shard.selection().shardIndex(), 2u);
    EXPECT_EQ(shard.selection().shardCount(), 3u);
    EXPECT_EQ(shard.start(), "D1");

    // With one shard in all, whatever name is asked for must fall into it.
    CommandLine one({"--shard", "1/1", "D1", "D2"});
    ASSERT_TRUE(one.ok()) << one.error();
    EXPECT_TRUE(one.selection().selects("anything"));

    // Repeated names add up instead of replacing each other. "b c" holds a space and is matched as
    // a whole, so "b" alone is not selected.
    CommandLine named({"-v", "--product", "b c", "--product", "a", "D1", "D2"});
    ASSERT_TRUE(named.ok()) << named.error();
    EXPECT_TRUE(named.verbose());
    EXPECT_TRUE(named.selection().selects("a"));
    EXPECT_TRUE(named.selection().selects("b c"));
    EXPECT_FALSE(named.selection().selects("b"));

    CommandLine check({"--check", "--product", "a"});
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check.selection().describe(), "products a");
}
