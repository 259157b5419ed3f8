// Splits a text into Tokens with a StringSearcher, front to back. The tokenizer keeps its
// own copy of the text, a current position and one saved position (mark/reset). The
// searcher is borrowed and must outlive the tokenizer. Every token is returned, including
// white space (isToken false); the position only moves forward except through reset().
#ifndef QUELTO_TOKENIZER_H
#define QUELTO_TOKENIZER_H

#include <string>

#include "Tools/StringSearcher.h"

namespace Quelto {

struct Token {
    std::string text;
    bool isToken = false;
};

class Tokenizer {
  public:
    Tokenizer(const std::string& text, StringSearcher& searcher);
    virtual ~Tokenizer();

    // The token at the current position, which then moves past it; false at the end.
    bool nextToken(Token& token);
    // The token at the current position without moving; false at the end.
    bool peekToken(Token& token);
    // Moves past the next token; false at the end.
    bool skipToken();
    // Moves past white space (as the searcher defines it) to the start of the next token.
    void skipSpace();
    bool atEnd() const { return position >= text.size(); }

    // mark() saves the current position; reset() returns to the saved one (the start when
    // nothing was saved).
    void mark() { saved = position; }
    void reset() { position = saved; }

    unsigned getPosition() const { return position; }
    // Number of line feeds before the current position, plus one.
    int getLine() const;

  private:
    std::string text;
    unsigned position;
    unsigned saved;
    StringSearcher& searcher;
};

}  // namespace Quelto

#endif
