/*
 * Decides whether a product, or an input file judged by its name, belongs to the part of the work
 * a build takes on. The factories set the kind and its data, and the other members branch on that
 * kind. mayHold turns a file name into a product and passes it to selects, which for a shard
 * compares the product's hash with the shard's index.
 */
#include "Utilities/Morvanteer3/ProductSelection.h"

#include "Tools/NameHash.h"
#include "Utilities/Morvanteer3/InputName.h"

namespace Quelto {

namespace {

// Decimal digits only, no sign, at most nine of them (no overflow); false otherwise.
bool readNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

}  // namespace

ProductSelection ProductSelection::shard(uint32_t index, uint32_t count) {
    ProductSelection s;
    s.kind = Kind::SHARD;
    s.index = index;
    s.count = count;
    return s;
}

ProductSelection ProductSelection::named(const std::vector<std::string>& names) {
    ProductSelection s;
    s.kind = Kind::NAMED;
    s.names.insert(names.begin(), names.end());
    return s;
}

uint32_t ProductSelection::shardOf(const std::string& product, uint32_t count) {
    // The remainder runs from 0 to count - 1, so adding one gives 1 to count. A count of 0 would
    // divide by zero.
    return NameHash::fnv1a32(product) % count + 1;
}

bool ProductSelection::selects(const std::string& product) const {
    switch (kind) {
        case Kind::SHARD:
            return shardOf(product, count) == index;
        case Kind::NAMED:
            return names.count(product) != 0;
        case Kind::ALL:
            break;
    }
    return true;
}

bool ProductSelection::mayHold(const std::string& fileName, bool poller) const {
    if (kind == Kind::ALL) return true;
    std::string product;
    return !InputName::productOf(fileName, poller, product) || selects(product);
}

bool ProductSelection::parseShard(const std::string& text, uint32_t& index, uint32_t& count) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    uint32_t i = 0, n = 0;
    if (!readNumber(text.substr(0, slash), i) || !readNumber(text.substr(slash + 1), n))
        return false;
    // A count of 0 needs no test of its own: 1/0 fails because 1 > 0. The outputs are set only
    // after this check, so a refused text leaves them as they were.
    if (i < 1 || n > MaxShards || i > n) return false;
    index = i;
    count = n;
    return true;
}

std::string ProductSelection::describe() const {
    switch (kind) {
        case Kind::SHARD:
            return "shard " + std::to_string(index) + " of " + std::to_string(count);
        case Kind::NAMED: {
            std::string text = "products ";
            for (const std::string& name : names) {
                // Comparing addresses finds the first name, so the separator goes only between
                // names.
                if (&name != &*names.begin()) text += ", ";
                text += name;
            }
            return text;
        }
        case Kind::ALL:
            break;
    }
    return "every product";
}

std::string ProductSelection::logFileName(const std::string& name) const {
    if (kind != Kind::SHARD) return name;
    const std::string tag = ".shard-" + std::to_string(index) + "-of-" + std::to_string(count);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // The tag goes before the last dot only if that dot lies in the file's own name and is not its
    // first character. Otherwise a dot in a directory name would split the path in the wrong
    // place.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

}  // namespace Quelto
