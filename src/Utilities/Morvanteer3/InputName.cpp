/*
 * Takes the product out of an input file's name by cutting known parts off its ends. productOf()
 * first removes the suffix through stem(), then looks for a stamp at the end or, for a poller
 * name, also right after the head. A product may hold hyphens itself, so the cuts are made at the
 * stamp and the fixed texts, not at the first hyphen. What is left must pass
 * ProductState::isValidProduct before the caller sees it.
 */
#include "Utilities/Morvanteer3/InputName.h"

#include "Utilities/Morvanteer3/ProductState.h"

namespace Quelto {

namespace {

bool digitsAt(const std::string& text, size_t pos, size_t count) {
    if (pos + count > text.size()) return false;
    for (size_t i = pos; i < pos + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Length of the stamp that starts text at pos (YYYYMMDDThhmmZ or YYYYMMDDThhmmssZ); 0 when
// none starts there.
size_t stampAt(const std::string& text, size_t pos) {
    if (!digitsAt(text, pos, 8) || pos + 8 >= text.size() || text[pos + 8] != 'T') return 0;
    // With "20030106T0600Z" the try for six digits fails at the "Z" and four digits fit, giving
    // 14: eight for the date, four for the time, and the "T" and "Z".
    for (size_t digits : {6u, 4u})
        if (digitsAt(text, pos + 9, digits) && pos + 9 + digits < text.size() &&
            text[pos + 9 + digits] == 'Z')
            return 10 + digits;
    return 0;
}

// The name without ".in" or ".in.gz"; false when it ends in neither.
bool stem(const std::string& name, std::string& out) {
    for (const char* suffix : {".in.gz", ".in"}) {
        const std::string s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            out = name.substr(0, name.size() - s.size());
            return true;
        }
    }
    return false;
}

// "<product>-<stamp>" of text: the product before the stamp that ends it.
bool productBeforeStamp(const std::string& text, std::string& product) {
    for (size_t length : {16u, 14u}) {
        // Leaves room for the hyphen and at least one character of product. "a-20030106T0600Z" has
        // 16 characters, just enough for the stamp of 14, which starts at 2.
        if (text.size() < length + 2) continue;
        const size_t at = text.size() - length;
        if (text[at - 1] == '-' && stampAt(text, at) == length) {
            product = text.substr(0, at - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

bool InputName::productOf(const std::string& fileName, bool poller, std::string& product) {
    std::string name;
    if (!stem(fileName, name)) return false;
    std::string found;
    if (!poller) {
        if (!productBeforeStamp(name, found)) return false;
    } else {
        const std::string head = "LMSTAT-";
        const std::string own = "-NESK";
        if (name.compare(0, head.size(), head) != 0) return false;
        name.erase(0, head.size());
        const size_t stamp = stampAt(name, 0);
        // From "20030107T000000Z-a-b-NESK", 25 characters, the 3 from position 17 are taken:
        // "a-b". The size test demands at least one character between stamp and ending, and keeps
        // the subtraction from wrapping.
        if (stamp == 16 && name.size() > stamp + 1 + own.size() && name[stamp] == '-' &&
            name.compare(name.size() - own.size(), own.size(), own) == 0) {
            found = name.substr(stamp + 1, name.size() - own.size() - stamp - 1);
        } else if (!productBeforeStamp(name, found)) {
            return false;
        }
    }
    // product is written last, so on any false answer the caller's text stays as it was.
    if (!ProductState::isValidProduct(found)) return false;
    product = found;
    return true;
}

}  // namespace Quelto
