/*
 * Starts and ends the tracking of license holders; start() clears each state's held mark before
 * noting it, as a mark left from earlier tracking would keep a holder off the list.
 */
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
    UsageKey::sortByText(states, [](const WorkingState& s) -> const UsageKey& { return s.key; });
}

}  // namespace Quelto
