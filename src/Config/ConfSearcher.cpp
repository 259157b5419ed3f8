/*
 * Splits configuration text by position, without copying it: findTokenStart passes over blanks and
 * comments, and findTokenEnd returns the position just past the piece that starts at pos. Both
 * share commentEnd, so they agree on where a comment stops. The delimiter tables are static and
 * stay empty, matching nothing, until a constructor has run.
 */
#include "Config/ConfSearcher.h"

namespace Quelto {

std::string ConfSearcher::Delimiters;
std::set<std::string> ConfSearcher::DelimiterTokens;

namespace {

// The cast makes bytes 0x80 to 0xFF negative whether or not plain char is signed, so they count as
// white: 0xC3 is -61.
bool isWhite(char c) { return static_cast<signed char>(c) <= 32 && c != '\n'; }

bool isQuote(char c) { return c == '"' || c == '\''; }

bool startsWith(const std::string& text, unsigned pos, unsigned limit, const char* two) {
    return pos + 1 < limit && text[pos] == two[0] && text[pos + 1] == two[1];
}

}  // namespace

ConfSearcher::ConfSearcher() {
    if (Delimiters.empty()) {
        Delimiters = "=(){}\n";
        DelimiterTokens = {"=", "(", ")", "{", "}", "\n"};
    }
}

ConfSearcher::~ConfSearcher() = default;

bool ConfSearcher::isDelimiter(char c) {
    return c != '\0' && Delimiters.find(c) != std::string::npos;
}

bool ConfSearcher::isDelimiterToken(const std::string& token) {
    return DelimiterTokens.count(token) != 0;
}

unsigned ConfSearcher::commentEnd(const std::string& text, unsigned pos, unsigned limit) {
    if (pos >= limit) return pos;
    if (text[pos] == '#' || startsWith(text, pos, limit, "//")) {
        unsigned i = pos + 1;
        while (i < limit && text[i] != '\n') ++i;
        // A carriage return before the line feed is not part of a "//" comment.
        if (text[pos] == '/' && i < limit && i > pos + 2 && text[i - 1] == '\r') --i;
        return i;
    }
    if (startsWith(text, pos, limit, "/*")) {
        unsigned i = pos + 2;
        while (i < limit && !startsWith(text, i, limit, "*/")) ++i;
        return i < limit ? i + 2 : limit;
    }
    return pos;
}

unsigned ConfSearcher::findTokenStart(const std::string& text, int& skipped, unsigned pos,
                                      unsigned maxLen) {
    skipped = 0;
    const unsigned limit = limitOf(text, pos, maxLen);
    unsigned i = pos;
    while (i < limit) {
        if (isWhite(text[i])) {
            ++i;
            continue;
        }
        const unsigned end = commentEnd(text, i, limit);
        // An unchanged position means no comment starts here. A line feed also ends the loop: "  #
        // x\nkey" from 0 returns 5 with skipped 5.
        if (end == i) break;
        i = end;
    }
    skipped = static_cast<int>(i - pos);
    return i < limit ? i : MaxPos;
}

unsigned ConfSearcher::findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                                    unsigned maxLen) {
    const unsigned limit = limitOf(text, pos, maxLen);
    if (pos >= limit) return MaxPos;
    const char first = text[pos];
    isToken = true;

    if (isWhite(first)) {
        isToken = false;
        // Only repeats of the same byte join the run, so a space followed by a tab gives two
        // pieces.
        unsigned i = pos + 1;
        while (i < limit && text[i] == first) ++i;
        return i;
    }
    const unsigned comment = commentEnd(text, pos, limit);
    if (comment != pos) {
        isToken = false;
        return comment;
    }
    if (isQuote(first)) {
        // Stepping over an escaped byte can carry i past limit, so the return falls back to limit.
        unsigned i = pos + 1;
        while (i < limit && text[i] != first) i += (text[i] == '\\') ? 2 : 1;
        return i < limit ? i + 1 : limit;
    }
    if (isDelimiter(first)) return pos + 1;

    // The first byte is taken unchecked, so a lone "/" still advances. "#" does not end a word:
    // "a#b" stays whole.
    unsigned i = pos + 1;
    while (i < limit && !isQuote(text[i]) && !isWhite(text[i]) && !isDelimiter(text[i]) &&
           !startsWith(text, i, limit, "//") && !startsWith(text, i, limit, "/*"))
        ++i;
    return i;
}

}  // namespace Quelto
