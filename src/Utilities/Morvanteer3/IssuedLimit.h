// IssuedLimit: the corrections' watch on the licenses issued. A server never grants more
// licenses of a feature than it issues, so wherever the corrected stream would count more,
// one of the uses that a correction guessed the bounds of must lie wrong there:
//
//  - A use that a poll no longer lists and whose check-in never came ("lost use") is kept
//    by the corrections until the poll's start. It must have ended by the first instant
//    after its last evidence at which its feature counts more than issued: endLostUse gives
//    its licenses back there, as many as the excess, and leaves the rest to the poll start.
//  - A check-in without a known checkout gets its checkout inserted at a poll or a server
//    start before it ("missing checkout"). The use must have begun after the last instant
//    before the check-in at which it would lift its feature above issued: placeMissingOut
//    moves the checkout to the end of that instant.
//
// The watch follows the walk of Corrections: per feature it keeps the count of licenses the
// working state holds, and a mark at each event of the walk that changed it (the count
// right after that event). Uses inserted behind the walk are not in the count until they
// are placed, so each repair is judged against the uses that evidence backs and the repairs
// made before it. Lost uses are ended in the order the poll's reset visits them, each at
// the earliest excess left by those before it; a missing checkout is placed when its
// check-in is reached.
//
// Only features with a known issued count (non-zero) are watched; a use whose own evidence
// lies at or after an excess is never moved before that evidence.
//
// Invariants: marks of a feature are in walk order, which is time order; a mark's position
// stays valid while the corrections run (they erase only events the walk has not reached,
// or the current one before it is marked); the marks before the start of the last poll
// that reset its users are dropped.
#ifndef QUELTO_ISSUEDLIMIT_H
#define QUELTO_ISSUEDLIMIT_H

#include <cstdint>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/WorkingState.h"

namespace Quelto {

class IssuedLimit {
  public:
    // Forgets everything; each feature's count starts as the use the working state holds.
    void begin(const WorkingStates& working);
    // Forgets everything (no position into any stream is kept).
    void clear();
    // The walk passed a POLLSTART.
    void pollStarted();
    // The event at `at` changed the licenses its feature's working state holds by delta;
    // e.issued, when non-zero, is the feature's issued count from then on.
    void change(const Event& e, EventList::iterator at, int64_t delta);
    // A lost use: s is its working state (last evidence at s.time, s.used licenses held),
    // the walk stands at the POLLEND of the poll that began last. Inserts the check-ins of
    // the licenses it must have given back before the poll began and returns how many it
    // still holds at the poll's start, where the caller gives them back.
    int32_t endLostUse(const Event& s, EventList& events);
    // The poll's users are reset: marks before its start are needed no more.
    void pollEnded();
    // out: the checkout just inserted for the check-in at `in` (the walk's position). Moves
    // it, later and not past `in`, so that it lifts its feature above issued nowhere, and
    // returns where it stands; `moved` tells whether it was moved (then `out` is erased).
    EventList::iterator placeMissingOut(EventList::iterator out, EventList::iterator in,
                                        EventList& events, bool& moved);

  private:
    struct Mark {
        int32_t time;
        uint64_t step;  // the walk's step of the event; a POLLSTART takes a step too
        EventList::iterator at;
        int64_t count;  // licenses held right after the event
    };
    struct Feature {
        uint32_t issued = 0;
        int64_t base = 0;   // licenses held before the first mark
        int64_t count = 0;  // licenses held now
        int64_t peak = 0;   // at least the largest count of any mark
        std::vector<Mark> marks;
    };

    Feature& feature(const Event& e);
    Feature* find(const Event& e);
    // Lowers the count of the marks from index `from` on, and the current count, by n.
    static void lower(Feature& f, std::size_t from, int64_t n);

    KeyTable<std::size_t> index;  // feature and vendor as a usage id -> features
    std::vector<Feature> features;
    uint64_t step = 0;
    uint64_t pollStartStep = 0;
};

}  // namespace Quelto

#endif
