// ZeroRules: the same-second and zero-duration rules over one product's corrected stream.
// A check-in followed in the same second by a checkout of the same user cancels out
// (removeInOut); checkouts (and check-ins, and ZERO records) of one user in one second are
// joined (joinSame); a checkout with its check-in in the same second is then left alone,
// made a use of one second, or also counted into ZERO records (CountZeroMode).
//
// countZeroAsOne reruns the cancel and join rules over a window of a few seconds after
// every shift. A window's walk starts near the caller's position instead of at the first
// element whenever that gives the same walk (see ZeroRules.cpp); walkWindowsFromStart
// makes every such walk start at the first element, so that the two can be compared.
#ifndef QUELTO_ZERORULES_H
#define QUELTO_ZERORULES_H

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class Journal;
class ProductState;
class Settings;

class ZeroRules {
  public:
    ZeroRules(const Settings& settings, Journal& journal)
        : walkWindowsFromStart(false), settings(settings), journal(journal) {}

    void correctZeroDuration(ProductState& state, EventList& events);
    // The cancel and join rules over the window of span seconds from fromTime (0, 0: the
    // whole stream); position is moved off any element they erase.
    void removeInOut(EventList& events, EventList::iterator& position, long fromTime, long span);
    void joinSame(EventList& events, EventList::iterator& position, long fromTime, long span);
    // count-all: the product's zeroCandidates collect the zero-duration uses.
    void countZeroEvents(ProductState& state, EventList& events);
    void countZeroAsOne(ProductState& state, EventList& events);
    // Moves the event at position to its place by time, then reruns the rules around it.
    void floatEvent(EventList& events, EventList::iterator& position);
    // Erases the element at position, which moves to the element after it; other too if it
    // stood on the erased element.
    static void removeEvent(EventList& events, EventList::iterator& position,
                            EventList::iterator& other);

    bool walkWindowsFromStart;

  private:
    const Settings& settings;
    Journal& journal;
};

}  // namespace Quelto

#endif
