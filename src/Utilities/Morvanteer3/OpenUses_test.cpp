/*
 * Checks that a use keeps its address and state while thousands of others come and go, that walks
 * follow the key texts and not the order of opening, and that put() reuses the use of an open key.
 * The events come from use(), and keys() reads the key texts back through the const walk. Each
 * test fills its own OpenUses, so no state passes from one to another.
 */
#include "Utilities/Morvanteer3/OpenUses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Quelto::Event;
using Quelto::OpenUses;

// The key text comes out as feature;vendor;user;h, so use("f", "kept") opens "f;v;kept;h". The
// used count is no part of the key and serves to tell one state from another.
Event use(const std::string& feature, const std::string& user, int32_t used = 1,
          const std::string& vendor = "v") {
    Event e;
    e.type = Quelto::CHANGE;
    e.feature = feature;
    e.vendor = vendor;
    e.user = user;
    e.host = "h";
    e.used = used;
    return e;
}

std::vector<std::string> keys(const OpenUses& uses) {
    std::vector<std::string> out;
    for (const OpenUses::Use* u : uses.inKeyOrder()) out.push_back(u->key());
    return out;
}

TEST(OpenUses, UsesKeepTheirPlaceWhileOthersOpenAndClose) {
    OpenUses uses;
    OpenUses::Use& kept = uses.open(use("f", "kept", 7));
    std::vector<OpenUses::Use*> opened;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1000; ++i)
            opened.push_back(&uses.open(use("f", "u" + std::to_string(i), round)));
        EXPECT_EQ(uses.size(), 1001u);
        for (OpenUses::Use* u : opened) uses.close(*u);
        opened.clear();
        EXPECT_EQ(uses.size(), 1u);
        EXPECT_EQ(kept.state.used, 7);
        EXPECT_EQ(kept.state.user, "kept");
    }
    // A closed use is closed once: closing it again changes no count.
    OpenUses::Use& once = uses.open(use("f", "once"));
    uses.close(once);
    uses.close(once);
    EXPECT_EQ(uses.size(), 1u);
    EXPECT_EQ(keys(uses), std::vector<std::string>{"f;v;kept;h"});

    uses.clear();
    EXPECT_TRUE(uses.empty());
    EXPECT_TRUE(uses.inKeyOrder().empty());
}

TEST(OpenUses, WalksInTheOrderOfTheKeyTextsTheUsesWereOpenedUnder) {
    OpenUses uses;
    // Byte order: ";" (0x3b) after "-", upper case before lower, bytes above 0x7f last.
    for (const char* user : {"b", "a;x", "a", "B", "\xc3\xa9", "a-x"}) uses.open(use("f", user));
    uses.open(use("e", "z"));
    // After the common "f;v;a;" the next byte decides: 'h' sorts before 'x', so user "a" comes
    // before user "a;x".
    EXPECT_EQ(keys(uses), (std::vector<std::string>{"e;v;z;h", "f;v;B;h", "f;v;a-x;h", "f;v;a;h",
                                                    "f;v;a;x;h", "f;v;b;h",
                                                    "f;v;\xc3\xa9;h"}));

    // A use opened without a vendor keeps its key when its state is completed later.
    OpenUses::Use& bare = uses.open(use("g", "u", 1, ""));
    bare.state.vendor = "w";
    EXPECT_EQ(bare.key(), "g;;u;h");
    EXPECT_EQ(keys(uses).back(), "g;;u;h");
    EXPECT_EQ(uses.find("g;;u;h"), &bare);
    EXPECT_EQ(uses.find("g;w;u;h"), nullptr);
}

TEST(OpenUses, PutReplacesTheStateOfAnOpenKeyAndOpensOtherwise) {
    OpenUses uses;
    OpenUses::Use& first = uses.put(use("f", "u", 1));
    EXPECT_EQ(&uses.put(use("f", "u", 3)), &first);
    EXPECT_EQ(first.state.used, 3);
    // Names that hold ";" can make one key text of different names: still one key.
    OpenUses::Use& split = uses.put(use("f;v", "u", 1, ""));
    EXPECT_EQ(split.key(), "f;v;;u;h");
    // Feature "f" with vendor "v;" joins to the same "f;v;;u;h" as feature "f;v" with an empty
    // vendor, so put() must answer the use already open.
    EXPECT_EQ(&uses.put(use("f", "u", 2, "v;")), &split);
    EXPECT_EQ(split.state.used, 2);
    EXPECT_EQ(uses.size(), 2u);
    // A null result ends the test here, because the next line dereferences it.
    ASSERT_NE(uses.find("f;v;u;h"), nullptr);
    EXPECT_EQ(uses.find("f;v;u;h")->state.used, 3);
    EXPECT_EQ(uses.find("f;v;x;h"), nullptr);
}

}  // namespace
