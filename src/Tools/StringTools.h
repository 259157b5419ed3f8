// Static text operations on 8-bit bytes (no locale, no multi-byte handling): trimming,
// case conversion, quote removal, counting, splitting, wildcard matching and formatting.
// White space is any byte whose value as a signed char is below 33: the control
// characters, the space and every byte from 128 to 255. No operation reads outside its
// texts, whatever bytes they hold; positions past the end are handled as documented.
#ifndef QUELTO_STRINGTOOLS_H
#define QUELTO_STRINGTOOLS_H

#include <string>
#include <string_view>
#include <vector>

namespace Quelto {

class StringSearcher;

class StringTools {
  public:
    static bool isWhiteSpace(char c) { return static_cast<signed char>(c) < 33; }

    // Remove white space at the start, the end, or both; return the number of bytes removed.
    static unsigned trimLeft(std::string& s);
    static unsigned trimRight(std::string& s);
    static unsigned trim(std::string& s);
    static std::string getTrimmed(const std::string& s);

    // Every byte through the standard tolower / toupper.
    static void makeLower(std::string& s);
    static std::string getLower(const std::string& s);
    static void makeUpper(std::string& s);
    static std::string getUpper(const std::string& s);

    // Removes the first and last character when both are a double quote or both a single
    // quote; a text that is a single quote character becomes empty. Otherwise unchanged.
    static void unQuote(std::string& s);
    static std::string getUnQuoted(const std::string& s);

    // Bytes equal to c in [start, start + len), clipped to the end of s (len may be MaxPos).
    static unsigned count(char c, const std::string& s, unsigned start = 0,
                          unsigned len = 4294967295u);

    // Returns the part of s before the first sep and removes it and the separator from s.
    // Without a separator, returns all of s and empties it.
    static std::string split(std::string& s, char sep);
    // The same with a separator text; an empty s or an empty sep gives an empty result
    // and leaves s unchanged.
    static std::string split(std::string& s, const std::string& sep);
    // When s has at least two characters and starts with a single or double quote, and the
    // next equal quote exists (with escapes, one preceded by a backslash does not count):
    // returns s up to and including that closing quote and removes it from s. Otherwise
    // returns an empty text and leaves s unchanged.
    static std::string splitQuote(std::string& s, bool escapes);
    // split and splitQuote (without escapes) on a view: the head is a view of the same
    // bytes and s moves past what was taken; nothing is copied.
    static std::string_view split(std::string_view& s, char sep);
    static std::string_view splitQuote(std::string_view& s);

    // Splits s at every sep into out (emptied first). Leading and doubled separators give
    // empty pieces, a trailing separator gives no empty last piece, an empty s gives no
    // pieces. With max > 0, the max-th piece is the whole rest of s; max <= 0 means no
    // limit. Pieces are not trimmed.
    static void split(const std::string& s, char sep, std::vector<std::string>& out, int max = 0);
    // Splits s into the tokens the searcher finds (out is emptied first). A separator
    // piece (isToken false) that follows the start or another separator adds an empty
    // piece, so a CharSearcher splits like split(s, sep, out, max). With max > 0 the
    // max-th piece is the rest of s from where it starts.
    static void split(const std::string& s, StringSearcher& searcher, std::vector<std::string>& out,
                      int max = 0);

    // Wildcard match of the whole text: "*" is any run of bytes, "?" one byte, everything
    // else matches itself (case-sensitive). The matcher backs up at most once per text
    // position after a "*": the text aaab does not match *aab, while aab does. An empty
    // text matches only "*", an empty pattern matches nothing.
    static bool patternMatch(const std::string& pattern, const std::string& text);
    // The same on lower-cased copies.
    static bool patternIMatch(std::string pattern, std::string text);

    // True when sub occurs in text exactly at pos (false when it would run past the end).
    static bool subMatch(const std::string& text, const std::string& sub, unsigned pos);
    // The same on lower-cased copies.
    static bool subIMatch(std::string text, std::string sub, unsigned pos);

    // Decimal text of the value, with a leading "-" when negative.
    static std::string toString(long value);
    // The text with control bytes (below 0x20, and 0x7F) shown as \xNN, so that outside
    // input cannot break a log line or a message record.
    static std::string printable(const std::string& text);

    // Pads s on the right with fill up to width; longer texts are unchanged.
    static void alignLeft(std::string& s, unsigned width, char fill = ' ');
};

}  // namespace Quelto

#endif
