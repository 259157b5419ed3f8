// Corrections: repair one product's stream of one day before assembly. Events before the
// first poll or server start are stripped of their use, check-ins without a known checkout
// get the checkout inserted (or are neutralised, by the missing-out mode), checkouts that a
// poll already reported are resolved, shutdowns close every open use, and users a poll no
// longer lists give their licenses back. The same-second and zero-duration rules
// (ZeroRules) run last.
//
// A stream with no poll and no server start is stripped whole, unless the log-without-polls
// setting builds it from its log events on the use the product holds; there a missing
// checkout goes to the start of the stream when its mode looks for a poll or a start.
//
// Where a feature would count more licenses than it has issued, a use whose check-in never
// came ends by then and a missing checkout goes after it (IssuedLimit).
//
// The working state lives in the product's ProductState (correctedUsage, correctedIndex,
// pollNumber, lastPollStart/End) and is emptied again when correctEvents returns.
#ifndef QUELTO_CORRECTIONS_H
#define QUELTO_CORRECTIONS_H

#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/HeldStates.h"
#include "Utilities/Morvanteer3/IssuedLimit.h"

namespace Quelto {

class Journal;
class ProductState;
class Settings;
class ZeroRules;

class Corrections {
  public:
    Corrections(const Settings& settings, Journal& journal, ZeroRules& zeroRules)
        : settings(settings), journal(journal), zeroRules(zeroRules) {}

    void correctEvents(ProductState& state, EventList& events);
    void correctEvent(ProductState& state, Event& event, EventList& events,
                      EventList::iterator& position);
    void correctChange(ProductState& state, Event& change, Event& corrected, EventList& events,
                       EventList::iterator& position);
    void resetNotFound(ProductState& state, EventList& events, EventList::iterator& position);

    // The stream event that matches event within the same hour, searched from position
    // (forward from a not-later element, backward from a later one); no rule uses it.
    bool findEvent(EventList& events, const Event& event, EventList::iterator& position);
    static bool matchEvent(const Event& event, const Event& candidate);

  private:
    const Settings& settings;
    Journal& journal;
    ZeroRules& zeroRules;
    bool logOnly = false;  // the stream being corrected has no poll and no server start
    // Where the stream would count more licenses than issued, the guessed bound of a lost
    // use or of a missing checkout moves (IssuedLimit.h).
    IssuedLimit limit;
    HeldStates held;                // the working states that may hold licenses
    HeldStates::Selection resets;   // resetNotFound's states to give back, kept for its buffer

    // Inserts a missing checkout (or check-in) where the missing-out mode puts it.
    void insertMissing(Event& event, EventList& events, EventList::iterator& position);
};

}  // namespace Quelto

#endif
