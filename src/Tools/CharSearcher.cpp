/*
 * Finds the bounds of tokens and separators within a range of text, using limitOf for the range's
 * end and MaxPos for no result.
 */
#include "Tools/CharSearcher.h"

namespace Quelto {

unsigned CharSearcher::findTokenStart(const std::string& text, int& skipped, unsigned pos,
                                      unsigned maxLen) {
    skipped = 0;
    return pos < limitOf(text, pos, maxLen) ? pos : MaxPos;
}

unsigned CharSearcher::findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                                    unsigned maxLen) {
    unsigned limit = limitOf(text, pos, maxLen);
    if (pos >= limit) return MaxPos;
    if (text[pos] == separator) {
        isToken = false;
        return pos + 1;
    }
    isToken = true;
    const char quote = getQuoteCharacter();
    bool quoted = false;
    unsigned i = pos;
    for (; i < limit; ++i) {
        char c = text[i];
        if (c == separator && !quoted) break;
        // Each quote character flips the state: with '"' set, the text "b,c",d keeps its first
        // comma and the token ends at 5.
        if (quote != '\0' && c == quote) quoted = !quoted;
    }
    return i;
}

}  // namespace Quelto
