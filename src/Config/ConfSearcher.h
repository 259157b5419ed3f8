// The searcher that splits configuration files into tokens. Tokens are: a run of one
// white-space byte (signed value <= 32, line feed excluded), a comment ("#" or "//" up to
// the line end, a carriage return before the line feed left out; "/*" through "*/"), a
// quoted text (single or double quotes, backslash escapes the next byte, inclusive of both
// quotes), a single delimiter character (one of "=(){}" and line feed), or a word running
// up to a quote, white space, "//", "/*" or a delimiter. White space and comments come back
// with isToken false; an unterminated quote or block comment runs to the end of the range.
// findTokenStart skips white space and comments but stops at a line feed.
// The delimiter settings are process-wide and set up by the first ConfSearcher made.
#ifndef QUELTO_CONFSEARCHER_H
#define QUELTO_CONFSEARCHER_H

#include <set>
#include <string>

#include "Tools/StringSearcher.h"

namespace Quelto {

class ConfSearcher : public StringSearcher {
  public:
    ConfSearcher();
    ~ConfSearcher() override;

    unsigned findTokenStart(const std::string& text, int& skipped, unsigned pos,
                            unsigned maxLen) override;
    unsigned findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                          unsigned maxLen) override;

    static bool isDelimiter(char c);
    static bool isDelimiterToken(const std::string& token);

  private:
    // End of the comment starting at pos, or pos when none starts there.
    static unsigned commentEnd(const std::string& text, unsigned pos, unsigned limit);

    static std::string Delimiters;
    static std::set<std::string> DelimiterTokens;
};

}  // namespace Quelto

#endif
