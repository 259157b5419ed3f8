// Tokens separated by runs of white space (bytes below 33 as a signed char, so also 128 to
// 255). findTokenStart skips white space from pos (skipped counts it) and returns the first
// other position, or MaxPos when the range holds only white space. findTokenEnd returns the
// end of the run that starts at pos: a run of white space (isToken false) or a token, which
// ends at the next white space (isToken true). When a quote character is set, white space
// between a quote character and the next one belongs to the token; an unclosed quote runs
// to the end of the range.
#ifndef QUELTO_WHITESPACESEARCHER_H
#define QUELTO_WHITESPACESEARCHER_H

#include "Tools/StringSearcher.h"

namespace Quelto {

class WhitespaceSearcher : public StringSearcher {
  public:
    unsigned findTokenStart(const std::string& text, int& skipped, unsigned pos,
                            unsigned maxLen) override;
    unsigned findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                          unsigned maxLen) override;
};

}  // namespace Quelto

#endif
