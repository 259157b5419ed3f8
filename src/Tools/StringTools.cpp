/*
 * Edits and cuts byte strings without keeping any state between calls. The in-place functions do
 * the work; the get variants run them on a copy, and the case-blind matches lower both texts and
 * hand over to the exact ones. Splitting comes in two forms: one cuts a head off the text and
 * leaves the rest for the next call, the other fills a vector in one pass, either by a character
 * or by asking a StringSearcher for each start and end.
 */
#include "Tools/StringTools.h"

#include <cctype>
#include <cstdio>
#include <cstdint>

#include "Tools/StringSearcher.h"

namespace Quelto {

unsigned StringTools::trimLeft(std::string& s) {
    size_t n = 0;
    while (n < s.size() && isWhiteSpace(s[n])) ++n;
    // Counting first and erasing once moves the remaining bytes a single time.
    s.erase(0, n);
    return static_cast<unsigned>(n);
}

unsigned StringTools::trimRight(std::string& s) {
    size_t n = s.size();
    while (n > 0 && isWhiteSpace(s[n - 1])) --n;
    // Taken before the erase, which shortens s.
    unsigned removed = static_cast<unsigned>(s.size() - n);
    s.erase(n);
    return removed;
}

unsigned StringTools::trim(std::string& s) {
    // The right end goes first, so a text of four spaces is emptied here and trimLeft adds 0,
    // giving 4 and not 8.
    unsigned removed = trimRight(s);
    return removed + trimLeft(s);
}

std::string StringTools::getTrimmed(const std::string& s) {
    std::string copy(s);
    trim(copy);
    return copy;
}

void StringTools::makeLower(std::string& s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and bytes from 128 up are negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string StringTools::getLower(const std::string& s) {
    std::string copy(s);
    makeLower(copy);
    return copy;
}

void StringTools::makeUpper(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string StringTools::getUpper(const std::string& s) {
    std::string copy(s);
    makeUpper(copy);
    return copy;
}

void StringTools::unQuote(std::string& s) {
    if (s.empty()) return;
    char first = s.front();
    if ((first != '"' && first != '\'') || s.back() != first) return;
    // A lone quote is its own first and last character, and size() - 2 would wrap around for it.
    if (s.size() == 1) {
        s.clear();
    } else {
        s = s.substr(1, s.size() - 2);
    }
}

std::string StringTools::getUnQuoted(const std::string& s) {
    std::string copy(s);
    unQuote(copy);
    return copy;
}

unsigned StringTools::count(char c, const std::string& s, unsigned start, unsigned len) {
    // Added in 64 bits: start 2 with the default length gives 4294967297, which is then clipped to
    // the size, while a 32-bit sum would wrap to 1 and count nothing. A start past the end leaves
    // the loop without a pass.
    uint64_t end = static_cast<uint64_t>(start) + len;
    if (end > s.size()) end = s.size();
    unsigned n = 0;
    for (uint64_t i = start; i < end; ++i) {
        if (s[i] == c) ++n;
    }
    return n;
}

std::string StringTools::split(std::string& s, char sep) {
    size_t at = s.find(sep);
    std::string head;
    if (at == std::string::npos) {
        // head is empty here, so the swap both hands over the text and empties s. A caller sees
        // the same result for "a" and "a,": head "a" and nothing left.
        head.swap(s);
    } else {
        head = s.substr(0, at);
        s.erase(0, at + 1);
    }
    return head;
}

std::string StringTools::split(std::string& s, const std::string& sep) {
    // With an empty sep nothing is consumed, so a caller that loops until s is empty must not pass
    // one.
    if (s.empty() || sep.empty()) return std::string();
    size_t at = s.find(sep);
    std::string head;
    if (at == std::string::npos) {
        head.swap(s);
    } else {
        head = s.substr(0, at);
        s.erase(0, at + sep.size());
    }
    return head;
}

std::string StringTools::splitQuote(std::string& s, bool escapes) {
    if (s.size() < 2 || (s[0] != '"' && s[0] != '\'')) return std::string();
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != s[0]) continue;
        // Only the one byte before the quote is looked at; i starts at 1, so that index stays
        // inside s.
        if (escapes && s[i - 1] == '\\') continue;
        std::string head = s.substr(0, i + 1);
        s.erase(0, i + 1);
        return head;
    }
    return std::string();
}

std::string_view StringTools::split(std::string_view& s, char sep) {
    const size_t at = s.find(sep);
    // When at is npos, substr takes the whole view. The head points into the caller's bytes and is
    // valid only as long as they are.
    const std::string_view head = s.substr(0, at);
    s = at == std::string_view::npos ? std::string_view() : s.substr(at + 1);
    return head;
}

std::string_view StringTools::splitQuote(std::string_view& s) {
    if (s.size() < 2 || (s[0] != '"' && s[0] != '\'')) return std::string_view();
    const size_t close = s.find(s[0], 1);
    if (close == std::string_view::npos) return std::string_view();
    const std::string_view head = s.substr(0, close + 1);
    s.remove_prefix(close + 1);
    return head;
}

void StringTools::split(const std::string& s, char sep, std::vector<std::string>& out, int max) {
    out.clear();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Tested before the byte is looked at, so the last piece keeps its separators: "a,b,c"
        // with max 2 has one piece when i reaches 2 and then takes "b,c". For "a," the loop ends
        // before this test can add an empty rest.
        if (max > 0 && out.size() == static_cast<size_t>(max) - 1) {
            out.push_back(s.substr(start));
            return;
        }
        if (s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < s.size()) out.push_back(s.substr(start));
}

// Alternates between the two searcher calls, each starting where the last piece ended. For ",a,"
// the first comma finds pieceDue set and adds an empty piece, "a" is added and clears it, and the
// last comma only sets it again, so the result is an empty piece and "a".
void StringTools::split(const std::string& s, StringSearcher& searcher,
                        std::vector<std::string>& out, int max) {
    out.clear();
    const unsigned MaxPos = StringSearcher::MaxPos;
    bool pieceDue = true;  // at the start or right after a separator
    unsigned pos = 0;
    while (pos < s.size() && pos < MaxPos - 1) {
        int skipped = 0;
        unsigned start = searcher.findTokenStart(s, skipped, pos, MaxPos);
        if (start == MaxPos || start >= s.size()) break;
        bool isToken = true;
        unsigned end = searcher.findTokenEnd(s, isToken, start, MaxPos);
        if (end == MaxPos || end <= start) break;  // a searcher that would not advance
        // A piece starts here unless this is the separator that ends the previous one.
        bool pieceStarts = isToken || pieceDue;
        // With "a,b,c" and max 2 the comma after "a" starts no piece, so the rest is taken at "b"
        // and not at the comma.
        if (pieceStarts && max > 0 && out.size() == static_cast<size_t>(max) - 1) {
            out.push_back(s.substr(start));
            return;
        }
        if (end > s.size()) end = static_cast<unsigned>(s.size());
        if (isToken) {
            out.push_back(s.substr(start, end - start));
            pieceDue = false;
        } else {
            if (pieceDue) out.emplace_back();
            pieceDue = true;
        }
        pos = end;
    }
}

bool StringTools::patternMatch(const std::string& pattern, const std::string& text) {
    if (pattern == "*") return true;
    if (pattern == "?") return text.size() == 1;
    // From here on both texts hold at least one byte, which the pat[P - 1] lookups below rely on;
    // collapsing keeps the first character.
    if (text.empty() || pattern.empty()) return false;
    if (pattern == "?*") return true;

    // Runs of stars and a "?" after a "*" collapse into one "*". A "*" after a "?" is
    // kept but does not count as the previous character. collapse tells whether anything
    // collapses and writes the collapsed pattern to out when given: most patterns have
    // nothing to collapse and are used as they are, without a copy.
    auto collapse = [&pattern](std::string* out) {
        // For "a**b" the test call returns at the second star and the writing call yields "a*b";
        // "a*?" yields "a*". In "?*?" the star leaves prev at "?", so the last "?" is kept and the
        // pattern stays as it is.
        char prev = '\0';
        bool havePrev = false;
        bool any = false;
        for (char c : pattern) {
            if ((c == '*' || c == '?') && havePrev && prev == '*') {
                if (!out) return true;
                any = true;
                continue;
            }
            if (out) *out += c;
            if (c == '*' && havePrev && prev == '?') continue;
            prev = c;
            havePrev = true;
        }
        return any;
    };
    std::string collapsed;
    const bool collapses = collapse(nullptr);
    if (collapses) {
        collapsed.reserve(pattern.size());
        collapse(&collapsed);
    }
    const std::string& pat = collapses ? collapsed : pattern;

    const size_t P = pat.size(), T = text.size();
    size_t p = 0, t = 0, lastT = 0;
    bool starSeen = false;
    size_t star = 0;
    // Every pass either consumes text or steps back at most once per text position
    // (lastT), so the loop ends after O(T * P) steps.
    for (;;) {
        while (p < P && t < T) {
            char pc = pat[p];
            if (pc == '*') {
                star = p;
                starSeen = true;
            } else if (pc == '?') {
                ++t;
            } else {
                bool same = pc == text[t];
                ++t;
                if (!same) {
                    if (!starSeen) return false;
                    // The ++p at the end of the pass moves on to the character after the star.
                    p = star;
                    // The mismatched byte is tried once more as the first one after the star. If
                    // it fails there too, t equals lastT and the star swallows it; without this
                    // test the same byte would be retried forever. For "*ab" on "aab" the mismatch
                    // at the second "a" sets t back to 1, and "ab" then matches.
                    if (t != lastT) {
                        lastT = t;
                        --t;
                    }
                }
            }
            ++p;
        }
        // The text is used up: the pattern must be too, except for a final star, which may stand
        // for nothing.
        if (t >= T) return p >= P || (p == P - 1 && pat[P - 1] == '*');
        // Text is left but the pattern is used up. A final star takes the rest; otherwise matching
        // resumes after the last star with t unchanged, so "*b" on "bab" passes the first "b" and
        // ends on the second.
        if (pat[P - 1] == '*') return true;
        if (!starSeen) return false;
        p = star + 1;
    }
}

bool StringTools::patternIMatch(std::string pattern, std::string text) {
    makeLower(pattern);
    makeLower(text);
    return patternMatch(pattern, text);
}

bool StringTools::subMatch(const std::string& text, const std::string& sub, unsigned pos) {
    // Also keeps compare from throwing, which it does for a pos beyond the size. An empty sub
    // matches at pos equal to the size, but not after it.
    if (static_cast<uint64_t>(pos) + sub.size() > text.size()) return false;
    return text.compare(pos, sub.size(), sub) == 0;
}

bool StringTools::subIMatch(std::string text, std::string sub, unsigned pos) {
    makeLower(text);
    makeLower(sub);
    return subMatch(text, sub, pos);
}

std::string StringTools::toString(long value) { return std::to_string(value); }

void StringTools::alignLeft(std::string& s, unsigned width, char fill) {
    // The test keeps the unsigned difference from wrapping when s is already longer than width.
    if (s.size() < width) s.append(width - s.size(), fill);
}

std::string StringTools::printable(const std::string& text) {
    std::string out;
    // Read as unsigned char so that bytes from 128 up are not negative, which would put them below
    // 0x20; they are copied unchanged.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing zero.
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace Quelto
