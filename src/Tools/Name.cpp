#include "Tools/Name.h"

#include <cstdint>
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
    static const std::string* recent[16384] = {};
    const std::size_t n = s.size();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
    // FNV-1a over the whole text, or over its first and last 16 bytes when it is longer.
    uint32_t h = 2166136261u;
    const std::size_t head = n <= 32 ? n : 16;
    const std::size_t tail = n <= 32 ? n : n - 16;
    for (std::size_t i = 0; i < head; ++i) h = (h ^ b[i]) * 16777619u;
    for (std::size_t i = tail; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    const std::size_t slot = (h ^ (h >> 15)) & 16383;
    const std::string* hit = recent[slot];
    if (hit && hit->size() == n && std::memcmp(hit->data(), s.data(), n) == 0) return hit;
    const std::string* stored = &*table().insert(s).first;
    recent[slot] = stored;
    return stored;
}

std::size_t Name::storedCount() { return table().size(); }

}  // namespace Quelto
