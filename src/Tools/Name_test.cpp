#include "Tools/Name.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace Quelto {
namespace {

TEST(Name, EqualTextsShareOneCopy) {
    const std::size_t before = Name::storedCount();
    Name a(std::string("name-test-feature"));
    Name b("name-test-feature");
    Name c = std::string("name-test-other");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(Name::storedCount(), before + 2);
    Name d("name-test-feature");
    EXPECT_EQ(Name::storedCount(), before + 2);

    std::unordered_set<Name> set{a, b, c, d};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Name, ManyTextsStayDistinctAcrossTheTableGrowing) {
    // Enough texts to grow the table several times, and texts that differ only in the
    // middle or in length, with and without bytes past the last whole eight.
    const std::size_t before = Name::storedCount();
    std::vector<Name> names;
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        std::string t = "name-test-" + std::to_string(i) + std::string(i % 13, 'x');
        if (i % 3 == 0) t = "name-test-prefix-of-sixteen-" + std::to_string(i) + "-and-the-tail";
        texts.push_back(t);
        names.emplace_back(t);
    }
    EXPECT_EQ(Name::storedCount(), before + texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(names[i].str(), texts[i]);
        EXPECT_EQ(Name(texts[i]).id(), names[i].id()) << texts[i];
    }
    EXPECT_EQ(Name::storedCount(), before + texts.size());
}

TEST(Name, TextsAroundTheLengthKeptBesideTheirSlotsStayDistinct) {
    // Texts up to fifteen bytes are compared where the table keeps them, longer ones at
    // their copies: texts on both sides of that length, differing only in their last byte,
    // only in their length or only after a NUL, each name their own copy.
    const std::vector<std::string> texts = {
        "name-test-14ch", "name-test-15cha", "name-test-15chb", "name-test-16char",
        "name-test-16chas", std::string("name-test\0-15ch", 15), std::string("name-test\0-15cH", 15),
        "name-test-a-text-of-forty-bytes-and-som1", "name-test-a-text-of-forty-bytes-and-som2"};
    std::vector<const void*> ids;
    for (const std::string& t : texts) {
        Name::prefetch(t.data(), t.size());  // asking ahead changes nothing
        ids.push_back(Name(t).id());
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Name(texts[i]).str(), texts[i]);
        EXPECT_EQ(Name(texts[i]).id(), ids[i]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    }
    const std::size_t before = Name::storedCount();
    Name::prefetch("name-test-never-named", 21);
    EXPECT_EQ(Name::storedCount(), before);
}

TEST(Name, ReadsAndCombinesLikeItsText) {
    Name n;
    EXPECT_TRUE(n.empty());
    EXPECT_EQ(n, Name(""));
    EXPECT_EQ(n.id(), Name(std::string()).id());

    n = "f;x";
    EXPECT_EQ(n.size(), 3u);
    EXPECT_EQ(n, "f;x");
    EXPECT_EQ(std::string("f;x"), n);
    EXPECT_NE(n, std::string("f"));
    EXPECT_EQ(n + ";" + Name("u"), "f;x;u");
    EXPECT_EQ(std::string(">") + n, ">f;x");
    EXPECT_TRUE(Name("a") < Name("b"));
    const std::string& text = n;
    EXPECT_EQ(text, "f;x");
    EXPECT_TRUE(n.holdsSemicolon());
    EXPECT_TRUE(Name("f;x").holdsSemicolon());
    EXPECT_FALSE(Name("f").holdsSemicolon());
    EXPECT_FALSE(Name().holdsSemicolon());

    n.clear();
    EXPECT_TRUE(n.empty());
    // Any byte survives, NUL included.
    Name binary(std::string("a\0b", 3));
    EXPECT_EQ(binary.size(), 3u);
    EXPECT_NE(binary, Name("a"));
}

}  // namespace
}  // namespace Quelto
