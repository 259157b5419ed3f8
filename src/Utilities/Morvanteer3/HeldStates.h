// HeldStates: the working states of the corrections that may hold licenses. At the end of
// every poll the corrections give back what users the poll no longer lists held; a site
// with many users has seen far more usage keys by the evening than hold anything at any one
// time, so that walk visits these states instead of every key of the day.
//
// Invariant while tracking: every tracked state with used > 0 is listed (the caller notes
// each state whose used may have risen, and every state added past start() is noted);
// each state is listed once (its held mark says so); listed states that hold nothing any
// more are dropped by the next collect(). The states must stay in place while tracked.
#ifndef QUELTO_HELDSTATES_H
#define QUELTO_HELDSTATES_H

#include <vector>

#include "Utilities/Morvanteer3/WorkingState.h"

namespace Quelto {

class HeldStates {
  public:
    typedef std::vector<WorkingState*> Selection;

    // Starts tracking states with those that hold licenses now.
    void start(WorkingStates& states);
    // Stops tracking; tracking() is false until the next start(). The listed states are not
    // touched (they may be gone already).
    void stop();
    bool tracking() const { return active; }

    // The state's used may have risen.
    void note(WorkingState* state) {
        if (state->state.used > 0 && !state->held) {
            state->held = true;
            listed.push_back(state);
        }
    }

    // The states with used > 0 for which pick(state) is true, in key order.
    template <class Pick>
    void collect(Pick pick, Selection& out) {
        out.clear();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            WorkingState* const state = listed[i];
            if (state->state.used <= 0) {
                state->held = false;
                continue;
            }
            listed[kept++] = state;
            if (pick(state)) out.push_back(state);
        }
        listed.resize(kept);
        sortByKey(out);
    }

    std::size_t size() const { return listed.size(); }

    static void sortByKey(Selection& states);

  private:
    bool active = false;
    Selection listed;
};

}  // namespace Quelto

#endif
