#include "Config/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Config/ConfSearcher.h"

namespace Quelto {
namespace {

// Every token of `text`, with white space and comments marked by a leading "~".
std::vector<std::string> tokens(const std::string& text) {
    ConfSearcher searcher;
    Tokenizer tokenizer(text, searcher);
    std::vector<std::string> out;
    Token t;
    while (tokenizer.nextToken(t)) out.push_back((t.isToken ? "" : "~") + t.text);
    EXPECT_TRUE(tokenizer.atEnd());
    return out;
}

using V = std::vector<std::string>;

// A copy, so that comparisons can take it by reference.
const unsigned kNone = StringSearcher::MaxPos;

TEST(ConfSearcher, SplitsTheObjectSyntax) {
    const std::vector<std::pair<std::string, V>> cases = {
        {"a (String) = \"x y\" {}",
         {"a", "~ ", "(", "String", ")", "~ ", "=", "~ ", "\"x y\"", "~ ", "{", "}"}},
        {"name(Type)=v{\n}", {"name", "(", "Type", ")", "=", "v", "{", "\n", "}"}},
        // A run is of one white-space byte only.
        {"a  \t\tb", {"a", "~  ", "~\t\t", "b"}},
        // A quote ends a word; a quoted token keeps escapes and runs to its own quote.
        {"ab\"c\\\"d\"e", {"ab", "\"c\\\"d\"", "e"}},
        {"'it\"s'", {"'it\"s'"}},
        {"\"open", {"\"open"}},
        {"\"ends\\", {"\"ends\\"}},
        // Comments are white space for the parser; "//" drops the carriage return.
        {"# note = (x)\na", {"~# note = (x)", "\n", "a"}},
        {"a// c\r\nb", {"a", "~// c", "~\r", "\n", "b"}},
        {"a/* x\n y */b", {"a", "~/* x\n y */", "b"}},
        {"a/* never closed", {"a", "~/* never closed"}},
        {"a/b#c", {"a/b#c"}},
        // Bytes 128..255 count as white space.
        {"a\xc3\xa9"
         "b",
         {"a", "~\xc3", "~\xa9", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.first), c.second) << c.first;
}

TEST(ConfSearcher, TokenStartSkipsBlanksAndCommentsButNotLineFeeds) {
    ConfSearcher searcher;
    int skipped = -1;
    const std::string text = " \t# c\n  /* x */ name";
    EXPECT_EQ(searcher.findTokenStart(text, skipped, 0, kNone), 5u);
    EXPECT_EQ(skipped, 5);
    EXPECT_EQ(searcher.findTokenStart(text, skipped, 6, kNone), 16u);
    EXPECT_EQ(skipped, 10);
    EXPECT_EQ(searcher.findTokenStart("   ", skipped, 0, kNone), kNone);
    bool isToken = true;
    EXPECT_EQ(searcher.findTokenEnd("abc", isToken, 3, kNone), kNone);
    // The length limit confines the search.
    EXPECT_EQ(searcher.findTokenEnd("abcdef", isToken, 1, 2), 3u);
}

TEST(Tokenizer, PeekMarkResetAndLineNumbers) {
    ConfSearcher searcher;
    Tokenizer tokenizer("a\nb (c)\n\nd", searcher);
    Token t;
    EXPECT_EQ(tokenizer.getLine(), 1);
    ASSERT_TRUE(tokenizer.peekToken(t));
    EXPECT_EQ(t.text, "a");
    EXPECT_EQ(tokenizer.getPosition(), 0u);
    ASSERT_TRUE(tokenizer.skipToken());
    tokenizer.mark();
    ASSERT_TRUE(tokenizer.nextToken(t));
    EXPECT_EQ(t.text, "\n");
    EXPECT_EQ(tokenizer.getLine(), 2);
    ASSERT_TRUE(tokenizer.nextToken(t));
    tokenizer.skipSpace();
    ASSERT_TRUE(tokenizer.nextToken(t));
    EXPECT_EQ(t.text, "(");
    tokenizer.reset();
    EXPECT_EQ(tokenizer.getPosition(), 1u);
    while (tokenizer.nextToken(t)) {
    }
    EXPECT_EQ(t.text, "d");
    EXPECT_EQ(tokenizer.getLine(), 4);
    EXPECT_FALSE(tokenizer.peekToken(t));
}

}  // namespace
}  // namespace Quelto
