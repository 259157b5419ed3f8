#include "Utilities/Morvanteer3/HeldStates.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Quelto {

void HeldStates::start(WorkingStates& states) {
    stop();
    active = true;
    for (WorkingState& state : states) {
        state.held = false;
        note(&state);
    }
}

void HeldStates::stop() {
    active = false;
    listed.clear();
}

void HeldStates::sortByKey(Selection& states) {
    // Each key's text is built once, not at every comparison.
    std::vector<std::pair<std::string, WorkingState*>> keyed;
    keyed.reserve(states.size());
    for (WorkingState* s : states) keyed.emplace_back(s->key.text(), s);
    std::sort(keyed.begin(), keyed.end(),
              [](const std::pair<std::string, WorkingState*>& a,
                 const std::pair<std::string, WorkingState*>& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) states[i] = keyed[i].second;
}

}  // namespace Quelto
