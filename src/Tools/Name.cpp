#include "Tools/Name.h"

#include <cstring>
#include <unordered_set>

namespace Quelto {

namespace {

// Nodes of an unordered_set never move, so the addresses handed out stay valid.
std::unordered_set<std::string>& table() {
    static std::unordered_set<std::string>* stored = new std::unordered_set<std::string>();
    return *stored;
}

}  // namespace

const std::string& Name::emptyText() {
    static const std::string* empty = new std::string();
    return *empty;
}

const std::string* Name::intern(const std::string& s) {
    // Most names repeat from one event to the next: a small cache of recent ones, checked
    // by comparing the text, saves hashing and searching the table for them.
    static const std::string* recent[4096] = {};
    const std::size_t n = s.size();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t slot = (n * 131 + b[0] * 31 + b[n - 1] * 17 + b[n / 2]) & 4095;
    const std::string* hit = recent[slot];
    if (hit && hit->size() == n && std::memcmp(hit->data(), s.data(), n) == 0) return hit;
    const std::string* stored = &*table().insert(s).first;
    recent[slot] = stored;
    return stored;
}

std::size_t Name::storedCount() { return table().size(); }

}  // namespace Quelto
