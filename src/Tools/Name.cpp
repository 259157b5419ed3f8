#include "Tools/Name.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace Quelto {

namespace {

// Nodes of an unordered_map never move, so the addresses handed out stay valid.
std::unordered_map<std::string, bool>& table() {
    static std::unordered_map<std::string, bool>* stored =
        new std::unordered_map<std::string, bool>();
    return *stored;
}

}  // namespace

const Name::Stored& Name::emptyStored() {
    static const Stored* empty = new Stored(std::string(), false);
    return *empty;
}

const Name::Stored* Name::intern(const std::string& s) {
    // Most names repeat from one event to the next: a small cache of recent ones, checked
    // by comparing the text, saves hashing and searching the table for them.
    static const Stored* recent[16384] = {};
    const std::size_t n = s.size();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
    // FNV-1a over the whole text, or over its first and last 16 bytes when it is longer.
    uint32_t h = 2166136261u;
    const std::size_t head = n <= 32 ? n : 16;
    const std::size_t tail = n <= 32 ? n : n - 16;
    for (std::size_t i = 0; i < head; ++i) h = (h ^ b[i]) * 16777619u;
    for (std::size_t i = tail; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    const std::size_t slot = (h ^ (h >> 15)) & 16383;
    const Stored* hit = recent[slot];
    if (hit && hit->first.size() == n && std::memcmp(hit->first.data(), s.data(), n) == 0)
        return hit;
    const Stored* stored = &*table().emplace(s, std::memchr(s.data(), ';', n) != nullptr).first;
    recent[slot] = stored;
    return stored;
}

std::size_t Name::storedCount() { return table().size(); }

}  // namespace Quelto
