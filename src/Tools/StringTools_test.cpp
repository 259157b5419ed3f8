/*
 * Pins down the text operations with tables of inputs and expected results, most of them edge
 * cases: empty texts, lone quotes, positions past the end, trailing separators. Functions that
 * edit their argument get a fresh copy per row, and both the return value and what is left of the
 * text are compared. Where two functions must agree, such as the string and view splits or the
 * character and searcher splits, they are run side by side on the same input.
 */
#include "Tools/StringTools.h"

#include <gtest/gtest.h>

#include "Tools/CharSearcher.h"
#include "Tools/StringSearcher.h"
#include "Tools/WhitespaceSearcher.h"

using namespace Quelto;

namespace {
typedef std::vector<std::string> Pieces;
}

// The row with "!~" marks the border: "!" is 33, the first value that is not white space. The row
// with a zero byte passes explicit lengths, since a plain literal would end at that byte.
TEST(StringTools, TrimRemovesEveryByteBelow33AsSignedChar) {
    struct Case {
        std::string in, left, right, both;
        unsigned nLeft, nRight, nBoth;
    } cases[] = {
        {"", "", "", "", 0, 0, 0},
        {"    ", "", "", "", 4, 4, 4},
        {" \t a b \r\n", "a b \r\n", " \t a b", "a b", 3, 3, 6},
        {"\x80x\xff", "x\xff", "\x80x", "x", 1, 1, 2},
        {std::string("\0a\x1f", 3), "a\x1f", std::string("\0a", 2), "a", 1, 1, 2},
        {"!~", "!~", "!~", "!~", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Each trim edits its argument, so each gets its own copy.
        std::string l = c.in, r = c.in, b = c.in;
        EXPECT_EQ(StringTools::trimLeft(l), c.nLeft) << c.in;
        EXPECT_EQ(StringTools::trimRight(r), c.nRight) << c.in;
        EXPECT_EQ(StringTools::trim(b), c.nBoth) << c.in;
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.both);
        EXPECT_EQ(StringTools::getTrimmed(c.in), c.both);
    }
}

// Bytes from 128 up stay as they are because the test runs in the "C" locale, in which a program
// starts and where tolower and toupper change only A to Z and a to z.
TEST(StringTools, CaseConversionTouchesOnlyAsciiLetters) {
    std::string s = "AbC-z\xc4\x80";
    StringTools::makeLower(s);
    EXPECT_EQ(s, "abc-z\xc4\x80");
    EXPECT_EQ(StringTools::getUpper(s), "ABC-Z\xc4\x80");
    EXPECT_EQ(StringTools::getLower("QX9"), "qx9");
}

// Only the outer pair goes, and only when both ends are the same quote: "a"b" in double quotes
// keeps its inner one, while a text that opens with one kind and closes with the other is
// unchanged.
TEST(StringTools, UnQuote) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {"\"", ""},
        {"'", ""},
        {"\"\"", ""},
        {"''", ""},
        {"\"ab\"", "ab"},
        {"'a b'", "a b"},
        {"'abc", "'abc"},
        {"abc'", "abc'"},
        {"\"abc'", "\"abc'"},
        {"'x\"", "'x\""},
        {"a", "a"},
        {"\"a\"b\"", "a\"b"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        StringTools::unQuote(s);
        EXPECT_EQ(s, c.want) << c.in;
        EXPECT_EQ(StringTools::getUnQuoted(c.in), c.want);
    }
}

// The dots in "a.b..c." are at 1, 3, 4 and 6. Start 2 with length All finds the last three
// although the sum exceeds 32 bits, and start All lies past the end and finds none.
TEST(StringTools, CountIsClippedToTheText) {
    const unsigned All = StringSearcher::MaxPos;
    struct Case {
        unsigned start, len, want;
    } cases[] = {
        {0, All, 4},   {0, 3, 1},     {1, 2, 1},   {2, All, 3}, {6, All, 1}, {7, All, 0},
        {100, All, 0}, {All, All, 0}, {All, 5, 0}, {3, 0, 0},   {3, 2, 2},
    };
    const std::string s = "a.b..c.";
    for (const Case& c : cases) {
        EXPECT_EQ(StringTools::count('.', s, c.start, c.len), c.want) << c.start << "+" << c.len;
    }
    EXPECT_EQ(StringTools::count('x', "", 0, All), 0u);
}

TEST(StringTools, SplitHeadByCharacterConsumesTheText) {
    std::string s = "x,y";
    EXPECT_EQ(StringTools::split(s, ','), "x");
    EXPECT_EQ(s, "y");
    EXPECT_EQ(StringTools::split(s, ','), "y");
    EXPECT_EQ(s, "");
    // Splitting an emptied text gives an empty head again, so the head alone cannot tell a caller
    // to stop.
    EXPECT_EQ(StringTools::split(s, ','), "");
    EXPECT_EQ(s, "");

    s = ",a,";
    EXPECT_EQ(StringTools::split(s, ','), "");
    EXPECT_EQ(s, "a,");
    EXPECT_EQ(StringTools::split(s, ','), "a");
    EXPECT_EQ(s, "");

    // On a view the same heads and rests come out.
    for (const char* in : {"x,y", ",a,", "a", "", ",", "a,,b"}) {
        std::string text = in;
        // The view looks at the literal and not at text, whose bytes change with every split.
        std::string_view view = in;
        while (!text.empty() || !view.empty()) {
            // ASSERT leaves the test at the first difference, so a split that stopped consuming
            // one of the two could not keep the loop running.
            ASSERT_EQ(StringTools::split(view, ','), StringTools::split(text, ',')) << in;
            ASSERT_EQ(view, text) << in;
        }
    }
}

TEST(StringTools, SplitHeadBySeparatorText) {
    struct Case {
        std::string in, sep, head, rest;
    } cases[] = {
        {"a::b::c", "::", "a", "b::c"},
        {"abc", "::", "abc", ""},
        {"::x", "::", "", "x"},
        {"a:b", "", "", "a:b"},
        {"", "::", "", ""},
        {"nesk.archive-dir", ".", "nesk", "archive-dir"},
    };
    // The row with an empty separator expects the text back untouched, unlike "abc", where a
    // separator that does not occur hands over the whole text.
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(StringTools::split(s, c.sep), c.head) << c.in;
        EXPECT_EQ(s, c.rest) << c.in;
    }
}

// The text "a\"b"c shows what escapes changes: with it the head runs to the quote after b, without
// it the head ends at the quote after the backslash. When the only later quote is escaped, nothing
// is taken.
TEST(StringTools, SplitQuote) {
    struct Case {
        std::string in;
        bool escapes;
        std::string head, rest;
    } cases[] = {
        {"\"ab\" cd", false, "\"ab\"", " cd"},
        {"'a\"b' c", false, "'a\"b'", " c"},
        {"\"\"", false, "\"\"", ""},
        {"\"a\\\"b\"c", true, "\"a\\\"b\"", "c"},
        {"\"a\\\"b\"c", false, "\"a\\\"", "b\"c"},
        {"\"abc", false, "", "\"abc"},
        {"\"a\\\"", true, "", "\"a\\\""},
        {"\"", false, "", "\""},
        {"", false, "", ""},
        {"ab\"c\"", false, "", "ab\"c\""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(StringTools::splitQuote(s, c.escapes), c.head) << c.in;
        EXPECT_EQ(s, c.rest) << c.in;
        // The view version knows no escapes, so rows that need them are left out.
        if (c.escapes) continue;
        std::string_view view = c.in;
        EXPECT_EQ(StringTools::splitQuote(view), c.head) << c.in;
        EXPECT_EQ(view, c.rest) << c.in;
    }
}

// The limit decides what becomes of a trailing separator: "a,b," with max 2 keeps it in the rest
// "b,", while "a," with max 2 has no bytes left after the comma and gives just "a". A negative max
// sets no limit.
TEST(StringTools, SplitIntoPieces) {
    struct Case {
        std::string in;
        int max;
        Pieces want;
    } cases[] = {
        {"a,,b", 0, {"a", "", "b"}},
        {"a,", 0, {"a"}},
        {",a", 0, {"", "a"}},
        {",", 0, {""}},
        {",,", 0, {"", ""}},
        {"", 0, {}},
        {"", 2, {}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,b,c", 9, {"a", "b", "c"}},
        {"a,b,", 2, {"a", "b,"}},
        {"a,,", 2, {"a", ","}},
        {"a,", 2, {"a"}},
        {" a , b ", -1, {" a ", " b "}},
    };
    for (const Case& c : cases) {
        // The old entry must be gone afterwards, which shows that split empties out first, even
        // for an empty text.
        Pieces out = {"stale"};
        StringTools::split(c.in, ',', out, c.max);
        EXPECT_EQ(out, c.want) << c.in << " max " << c.max;
    }
}

// White space is skipped while looking for a start, so runs and edges give no empty pieces, while
// each extra comma does. For "a  b c" with max 2 the rest begins at "b", after the blanks.
TEST(StringTools, SplitBySearcher) {
    CharSearcher comma(',');
    WhitespaceSearcher blanks;
    struct Case {
        StringSearcher* searcher;
        std::string in;
        int max;
        Pieces want;
    } cases[] = {
        {&comma, "a,,b", 0, {"a", "", "b"}},
        {&comma, ",a,", 0, {"", "a"}},
        {&comma, "a,b,c", 2, {"a", "b,c"}},
        {&comma, "", 0, {}},
        {&blanks, "  a \t bc\n", 0, {"a", "bc"}},
        {&blanks, "a  b c", 2, {"a", "b c"}},
        {&blanks, " \x80 ", 0, {}},
    };
    for (const Case& c : cases) {
        Pieces out = {"stale"};
        StringTools::split(c.in, *c.searcher, out, c.max);
        EXPECT_EQ(out, c.want) << c.in;
    }
    // A CharSearcher splits like the character split.
    for (const char* in : {"a,,b", ",", ",,x,", "abc", ",a,b,,c"}) {
        // Here 0 is no limit and 1 makes the whole text the only piece; with 2 and 3 the limit
        // falls before, on or after the last piece, depending on the text.
        for (int max : {0, 1, 2, 3}) {
            Pieces bySearcher, byChar;
            StringTools::split(in, comma, bySearcher, max);
            StringTools::split(in, ',', byChar, max);
            EXPECT_EQ(bySearcher, byChar) << in << " max " << max;
        }
    }
}

// Several rows depend on the order of wildcards. "a*?" becomes "a*" and so matches "a", while
// "a?*" keeps its "?" and needs a second byte. Of the patterns made of stars, only the exact "*"
// accepts an empty text; "**" is refused before any collapsing takes place.
TEST(StringTools, PatternMatch) {
    struct Case {
        const char* pattern;
        const char* text;
        bool want;
    } cases[] = {
        {"LMSTAT-*.in*", "LMSTAT-srv1.in.gz", true},
        {"LMSTAT-*.in*", "LMSTAT-srv1.in", true},
        {"LMSTAT-*.in*", "LMSTAT-srv1.out", false},
        {"*-*.in*", "lmgrd-host.in.3", true},
        {"*", "", true},
        {"*", "anything", true},
        {"**", "", false},
        {"**", "x", true},
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"?*", "", false},
        {"?*", "abc", true},
        {"", "", false},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*aab", "aab", true},
        {"*aab", "aaab", false},  // the matcher backs up only once per position
        {"*ab", "aab", true},
        {"*b", "aaab", true},
        {"a*", "a", true},  // only the final star is left when the text ends
        {"a*b*", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "axxbc", false},
        {"*.gz", "x.gz", true},
        {"*.gz", "x.gzz", false},
        {"a*?", "a", true},  // "*?" collapses to "*"
        {"a?*", "ab", true},
        {"a?*", "a", false},
        {"a**b", "ab", true},
        {"A*", "abc", false},
        {"*\x80", "x\x80", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringTools::patternMatch(c.pattern, c.text), c.want)
            << "'" << c.pattern << "' vs '" << c.text << "'";
    }
}

TEST(StringTools, PatternIMatchIgnoresCase) {
    EXPECT_TRUE(StringTools::patternIMatch("lmstat-*.IN*", "LMSTAT-Srv.in.gz"));
    EXPECT_FALSE(StringTools::patternIMatch("lmstat-*.in", "LMSTAT-Srv.out"));
    // The exact match must still tell the cases apart, or the two checks above would prove nothing
    // about lowering.
    EXPECT_FALSE(StringTools::patternMatch("lmstat-*", "LMSTAT-x"));
}

// An empty sub matches at 3 in "abc", the position just past the last byte, but not at 4. The row
// with "CD" is the one where the two functions differ.
TEST(StringTools, SubMatch) {
    struct Case {
        const char* text;
        const char* sub;
        unsigned pos;
        bool want, wantI;
    } cases[] = {
        {"abcdef", "cd", 2, true, true},
        {"abc", "cd", 2, false, false},
        {"abcdef", "cd", 3, false, false},
        {"abcdef", "CD", 2, false, true},
        {"abc", "", 3, true, true},
        {"abc", "", 4, false, false},
        {"abc", "c", StringSearcher::MaxPos, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringTools::subMatch(c.text, c.sub, c.pos), c.want) << c.text << c.pos;
        EXPECT_EQ(StringTools::subIMatch(c.text, c.sub, c.pos), c.wantI) << c.text << c.pos;
    }
}

TEST(StringTools, ToStringAndAlignLeft) {
    EXPECT_EQ(StringTools::toString(-5), "-5");
    EXPECT_EQ(StringTools::toString(0), "0");
    EXPECT_EQ(StringTools::toString(2147483647L), "2147483647");
    // Written as a subtraction because 2147483648 does not fit a 32-bit long, and the minus sign
    // is not part of the literal.
    EXPECT_EQ(StringTools::toString(-2147483647L - 1), "-2147483648");

    // The width is a minimum: "abcd" at width 2 is not cut.
    struct Case {
        std::string in;
        unsigned width;
        char fill;
        std::string want;
    } cases[] = {
        {"ab", 5, '.', "ab..."}, {"abc", 3, '.', "abc"}, {"abcd", 2, '.', "abcd"},
        {"", 2, ' ', "  "},      {"", 0, ' ', ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        StringTools::alignLeft(s, c.width, c.fill);
        EXPECT_EQ(s, c.want);
    }
}
