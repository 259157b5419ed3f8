/*
 * Runs both searchers through tables of positions and lengths by way of two helpers that take the
 * base class. Each row gives a text, a range and the expected offset, with MaxPos for no result.
 * The searcher object is shared by all rows of a table, so the helpers set up or restore what one
 * row could leave behind for the next.
 */
#include "Tools/StringSearcher.h"

#include <gtest/gtest.h>

#include "Tools/CharSearcher.h"
#include "Tools/WhitespaceSearcher.h"

using namespace Quelto;

namespace {

const unsigned MaxPos = StringSearcher::MaxPos;

struct StartCase {
    std::string text;
    unsigned pos, maxLen, want;
    int skipped;
};

struct EndCase {
    std::string text;
    char quote;
    unsigned pos, maxLen, want;
    bool isToken;
};

void checkStarts(StringSearcher& s, const std::vector<StartCase>& cases) {
    for (const StartCase& c : cases) {
        // No row expects -1, so a searcher that fails to write skipped is caught.
        int skipped = -1;
        EXPECT_EQ(s.findTokenStart(c.text, skipped, c.pos, c.maxLen), c.want)
            << "'" << c.text << "' at " << c.pos << " len " << c.maxLen;
        EXPECT_EQ(skipped, c.skipped) << "'" << c.text << "' at " << c.pos;
    }
}

// The quote character is set anew for each row and cleared at the end, so no row depends on the
// one before it.
void checkEnds(StringSearcher& s, const std::vector<EndCase>& cases) {
    for (const EndCase& c : cases) {
        s.setQuoteCharacter(c.quote);
        // Starts as the opposite of the wanted value, so a searcher that never writes it fails.
        bool isToken = !c.isToken;
        unsigned got = s.findTokenEnd(c.text, isToken, c.pos, c.maxLen);
        EXPECT_EQ(got, c.want) << "'" << c.text << "' at " << c.pos << " len " << c.maxLen;
        // Without a piece the flag has no meaning, so its column is ignored in rows that want
        // MaxPos.
        if (got != MaxPos) {
            EXPECT_EQ(isToken, c.isToken) << "'" << c.text << "' at " << c.pos;
        }
    }
    s.setQuoteCharacter('\0');
}

}  // namespace

TEST(StringSearcher, MaxPosAndQuoteCharacter) {
    EXPECT_EQ(MaxPos, 4294967295u);
    CharSearcher s;
    EXPECT_EQ(s.getQuoteCharacter(), '\0');
    EXPECT_EQ(s.getTokenSeparator(), ',');
    s.setQuoteCharacter('"');
    s.setTokenSeparator(';');
    EXPECT_EQ(s.getQuoteCharacter(), '"');
    EXPECT_EQ(s.getTokenSeparator(), ';');
}

TEST(StringSearcher, CharSearcherKeepsEverySeparator) {
    CharSearcher s(',');
    // Position 1 of "a,b" is the comma, yet it is returned as a start with nothing skipped: this
    // searcher leaves it to findTokenEnd to report separators.
    checkStarts(s, {
                       {"a,b", 0, MaxPos, 0, 0},
                       {"a,b", 1, MaxPos, 1, 0},
                       {"a,b", 3, MaxPos, MaxPos, 0},
                       {"a,b", 1, 0, MaxPos, 0},
                       {"", 0, MaxPos, MaxPos, 0},
                       {"a,b", MaxPos, MaxPos, MaxPos, 0},
                   });
    // In "ab,c" the comma at 2 is a piece of its own, ending at 3 with isToken false. Position 1
    // with length MaxPos adds up to 2 to the power of 32, which would wrap to 0 in 32-bit
    // arithmetic.
    checkEnds(s, {
                     {"ab,c", 0, 0, MaxPos, 2, true},
                     {"ab,c", 0, 1, MaxPos, 2, true},
                     {"ab,c", 0, 2, MaxPos, 3, false},
                     {"ab,c", 0, 3, MaxPos, 4, true},
                     {"ab,c", 0, 4, MaxPos, MaxPos, true},
                     {"abc,d", 0, 0, 2, 2, true},  // clipped by the length
                     {"abc,d", 0, 1, MaxPos - 1, 3, true},
                     {"'a,b',c", 0, 0, MaxPos, 2, true},
                     {"'a,b',c", '\'', 0, MaxPos, 5, true},
                     {"x'a,b", '\'', 0, MaxPos, 5, true},  // unclosed quote
                     {"x'a,b", '\'', 0, 3, 3, true},
                 });
}

TEST(StringSearcher, WhitespaceSearcherSkipsRuns) {
    WhitespaceSearcher s;
    checkStarts(s, {
                       {"  ab", 0, MaxPos, 2, 2},
                       {"ab", 0, MaxPos, 0, 0},
                       {" \t\x80\xff", 0, MaxPos, MaxPos, 4},
                       {"   x", 0, 2, MaxPos, 2},
                       {"   x", 1, MaxPos, 3, 2},
                       {"", 0, MaxPos, MaxPos, 0},
                       {"x", 5, MaxPos, MaxPos, 0},
                   });
    // A run of white space is one separator piece, so the three bytes from 2 in the third row end
    // at 5. That literal is cut in two because the letters c and d are hex digits and would extend
    // the \x01 escape.
    checkEnds(s, {
                     {"ab  cd", 0, 0, MaxPos, 2, true},
                     {"ab  cd", 0, 2, MaxPos, 4, false},
                     {"ab \x90\x01"
                      "cd",
                      0, 2, MaxPos, 5, false},
                     {"ab  cd", 0, 4, MaxPos, 6, true},
                     {"ab  cd", 0, 6, MaxPos, MaxPos, true},
                     {"abcd", 0, 1, 2, 3, true},
                     {"\"a b\" c", 0, 0, MaxPos, 2, true},
                     {"\"a b\" c", '"', 0, MaxPos, 5, true},
                     {"x\"a b", '"', 0, MaxPos, 5, true},
                 });
}
