#include "Utilities/Morvanteer3/HeldStates.h"

#include <algorithm>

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
    std::sort(states.begin(), states.end(),
              [](const WorkingState* a, const WorkingState* b) { return a->key < b->key; });
}

}  // namespace Quelto
