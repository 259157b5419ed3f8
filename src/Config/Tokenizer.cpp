/*
 * Cuts a text into tokens by asking the searcher for boundaries; peekToken does the search, and
 * nextToken and skipToken build on it.
 */
#include "Config/Tokenizer.h"

#include <algorithm>

namespace Quelto {

Tokenizer::Tokenizer(const std::string& t, StringSearcher& s)
    : text(t), position(0), saved(0), searcher(s) {}

Tokenizer::~Tokenizer() = default;

bool Tokenizer::peekToken(Token& token) {
    if (atEnd()) return false;
    bool isToken = true;
    const unsigned end = searcher.findTokenEnd(text, isToken, position, StringSearcher::MaxPos);
    // An end that does not lie past the position counts as no token, so a loop over nextToken
    // cannot stand still.
    if (end == StringSearcher::MaxPos || end <= position) return false;
    token.text.assign(text, position, end - position);
    token.isToken = isToken;
    return true;
}

bool Tokenizer::nextToken(Token& token) {
    if (!peekToken(token)) return false;
    position += static_cast<unsigned>(token.text.size());
    return true;
}

bool Tokenizer::skipToken() {
    Token token;
    return nextToken(token);
}

void Tokenizer::skipSpace() {
    if (atEnd()) return;
    int skipped = 0;
    const unsigned start = searcher.findTokenStart(text, skipped, position, StringSearcher::MaxPos);
    // When no further token starts, the rest of the text is consumed and atEnd holds.
    position = start == StringSearcher::MaxPos ? static_cast<unsigned>(text.size()) : start;
}

int Tokenizer::getLine() const {
    const auto end = text.begin() + std::min<std::string::size_type>(position, text.size());
    return static_cast<int>(std::count(text.begin(), end, '\n')) + 1;
}

}  // namespace Quelto
