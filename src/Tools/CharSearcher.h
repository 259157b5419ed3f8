// Tokens separated by one separator character (',' unless set otherwise). Every separator
// is significant: findTokenStart skips nothing (skipped is 0) and returns pos while pos is
// inside the range; findTokenEnd returns pos + 1 with isToken false when the byte at pos is
// the separator, otherwise the position of the next separator (or the end of the range)
// with isToken true. When a quote character is set, separators between a quote character
// and the next one belong to the token; an unclosed quote runs to the end of the range.
// A separator equal to the quote character counts as a separator.
#ifndef QUELTO_CHARSEARCHER_H
#define QUELTO_CHARSEARCHER_H

#include "Tools/StringSearcher.h"

namespace Quelto {

class CharSearcher : public StringSearcher {
  public:
    explicit CharSearcher(char separator = ',') : separator(separator) {}

    unsigned findTokenStart(const std::string& text, int& skipped, unsigned pos,
                            unsigned maxLen) override;
    unsigned findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                          unsigned maxLen) override;

    void setTokenSeparator(char c) { separator = c; }
    char getTokenSeparator() const { return separator; }

  private:
    char separator;
};

}  // namespace Quelto

#endif
