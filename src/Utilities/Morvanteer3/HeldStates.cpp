#include "Utilities/Morvanteer3/HeldStates.h"

#include <algorithm>

namespace Quelto {

void HeldStates::start(EventMap& map) {
    stop();
    active = true;
    for (EventMap::iterator it = map.begin(); it != map.end(); ++it) note(it);
}

void HeldStates::stop() {
    active = false;
    listed.clear();
    members.clear();
}

void HeldStates::sortByKey(Selection& entries) {
    std::sort(entries.begin(), entries.end(),
              [](EventMap::iterator a, EventMap::iterator b) { return a->first < b->first; });
}

}  // namespace Quelto
