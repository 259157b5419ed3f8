/*
 * Keeps the open uses in slots that are recycled after closing. open() takes the slot closed last,
 * or adds one when none is free. Callers and freeSlots hold pointers to slots, so uses must not
 * move its elements as it grows.
 */
#include "Utilities/Morvanteer3/OpenUses.h"

namespace Quelto {

OpenUses::Use& OpenUses::open(const Event& e) {
    Use* use;
    if (freeSlots.empty()) {
        uses.emplace_back();
        use = &uses.back();
    } else {
        use = freeSlots.back();
        freeSlots.pop_back();
    }
    use->state = e;
    use->keyNames = UsageKey::of(e);
    use->open = true;
    ++count;
    return *use;
}

void OpenUses::close(Use& use) {
    // A second close must do nothing: the slot would be listed free twice and later handed to two
    // uses.
    if (!use.open) return;
    use.open = false;  // its state stays until the slot is opened again
    freeSlots.push_back(&use);
    --count;
}

OpenUses::Use& OpenUses::put(const Event& e) {
    const UsageId id = UsageId::of(e);
    for (Use& u : uses) {
        if (u.open && u.id() == id) {
            u.state = e;
            return u;
        }
    }
    return open(e);
}

OpenUses::Use* OpenUses::find(const std::string& key) {
    for (Use& u : uses)
        if (u.open && u.key() == key) return &u;
    return nullptr;
}

void OpenUses::clear() {
    uses.clear();
    freeSlots.clear();
    count = 0;
}

template <class U, class Uses>
std::vector<U*> OpenUses::sorted(Uses& uses) {
    std::vector<U*> ordered;
    for (U& u : uses)
        if (u.open) ordered.push_back(&u);
    // Sorting makes the order independent of which slots were reused.
    UsageKey::sortByText(ordered, [](const Use& u) -> const UsageKey& { return u.keyNames; });
    return ordered;
}

std::vector<OpenUses::Use*> OpenUses::inKeyOrder() { return sorted<Use>(uses); }

std::vector<const OpenUses::Use*> OpenUses::inKeyOrder() const { return sorted<const Use>(uses); }

}  // namespace Quelto
