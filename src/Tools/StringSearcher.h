// Tells a tokenizer or a splitter where tokens start and end in a text. Positions are
// byte offsets as unsigned 32-bit values; MaxPos means "no position" as a result and
// "no limit" as a length. Every search is confined to [pos, pos + maxLen), clipped to the
// end of the text, and never reads outside it.
//
// findTokenStart(text, skipped, pos, maxLen) skips what lies between tokens from pos on and
// returns where the next token starts (MaxPos when none starts inside the range); skipped
// receives the number of bytes passed over. findTokenEnd(text, isToken, pos, maxLen)
// returns the end (one past the last byte) of the token that starts at pos, always greater
// than pos, or MaxPos when pos is not inside the range; isToken is false when the piece
// found is a separator rather than a token.
//
// The quote character (none, i.e. '\0', by default) is for subclasses that keep quoted
// runs together; what it does is stated by each subclass.
#ifndef QUELTO_STRINGSEARCHER_H
#define QUELTO_STRINGSEARCHER_H

#include <string>

namespace Quelto {

class StringSearcher {
  public:
    static constexpr unsigned MaxPos = 4294967295u;

    StringSearcher() : quote('\0') {}
    virtual ~StringSearcher();

    virtual unsigned findTokenStart(const std::string& text, int& skipped, unsigned pos,
                                    unsigned maxLen) = 0;
    virtual unsigned findTokenEnd(const std::string& text, bool& isToken, unsigned pos,
                                  unsigned maxLen) = 0;

    void setQuoteCharacter(char c) { quote = c; }
    char getQuoteCharacter() const { return quote; }

  protected:
    // One past the last position a search starting at pos with maxLen may look at.
    static unsigned limitOf(const std::string& text, unsigned pos, unsigned maxLen);

  private:
    char quote;
};

}  // namespace Quelto

#endif
