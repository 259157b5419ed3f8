/*
 * Finds tokens and the white space between them by scanning bytes from pos up to the limit that
 * limitOf gives; MaxPos means nothing was found.
 */
#include "Tools/WhitespaceSearcher.h"

#include "Tools/StringTools.h"

namespace Quelto {

unsigned WhitespaceSearcher::findTokenStart(const std::string& text, int& skipped, unsigned pos,
                                            unsigned maxLen) {
    unsigned limit = limitOf(text, pos, maxLen);
    unsigned i = pos;
    while (i < limit && StringTools::isWhiteSpace(text[i])) ++i;
    // The range is at most MaxPos - 1 bytes long; counts above INT_MAX are capped.
    unsigned run = i > pos ? i - pos : 0;
    skipped = run > 2147483647u ? 2147483647 : static_cast<int>(run);
    return i < limit ? i : MaxPos;
}

unsigned WhitespaceSearcher::findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                                          unsigned maxLen) {
    unsigned limit = limitOf(text, pos, maxLen);
    // isToken is not written on this path, so a caller must check for MaxPos before using it.
    if (pos >= limit) return MaxPos;
    unsigned i = pos;
    if (StringTools::isWhiteSpace(text[pos])) {
        isToken = false;
        while (i < limit && StringTools::isWhiteSpace(text[i])) ++i;
        return i;
    }
    isToken = true;
    const char quote = getQuoteCharacter();
    bool quoted = false;
    for (; i < limit; ++i) {
        char c = text[i];
        if (StringTools::isWhiteSpace(c) && !quoted) break;
        // The quotes stay in the token, and one in mid token counts too: with ' set, a'b c'd is a
        // single token.
        if (quote != '\0' && c == quote) quoted = !quoted;
    }
    return i;
}

}  // namespace Quelto
