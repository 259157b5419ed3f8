// WorkingState: what the corrections know of one usage key while they walk a product's
// stream of one day: its key, the use it holds, and marks for the walk.
//
// The states of a walk live in a WorkingStates deque that only grows while the walk runs, so
// a state never moves and the walk's index, held list and selections point at it.
#ifndef QUELTO_WORKINGSTATE_H
#define QUELTO_WORKINGSTATE_H

#include <cstdint>
#include <deque>
#include <string>

#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/UsageKey.h"

namespace Quelto {

struct WorkingState {
    WorkingState(const UsageKey& key, const Event& state) : key(key), state(state) {}

    const UsageKey key;
    Event state;
    uint32_t seenInPoll = 0;  // the number of the last poll that listed the key; 0: none
    bool held = false;        // on the list of HeldStates
};

typedef std::deque<WorkingState> WorkingStates;

}  // namespace Quelto

#endif
