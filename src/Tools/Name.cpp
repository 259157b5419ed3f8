#include "Tools/Name.h"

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

const std::string* Name::intern(const std::string& s) { return &*table().insert(s).first; }

std::size_t Name::storedCount() { return table().size(); }

}  // namespace Quelto
