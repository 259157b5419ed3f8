// SecondIndex: for the same-second rules, which seconds of a stream hold something the
// rules could act on. For each second it has looked at, it keeps the second's events that
// carry a use (a feature with a user and a non-zero count, or a ZERO record) in stream
// order, so that a window of a few seconds is known to be left unchanged by the cancel or
// the join rule without walking its events again.
//
// Invariants and contract:
//  - A second is built from the stream the first time it is asked about; built seconds
//    are kept exact through added/removed, which the owner calls for every insertion,
//    erasure and change of time of an event (removed before, added after). Events whose
//    counts the rules change in place are in seconds the owner forgets afterwards.
//  - quiet may only be asked about seconds whose events all lie in the stream's ordered
//    tail (no event of those seconds or later is followed by an earlier one): there the
//    events of one second are consecutive, so their order in the second is stream order.
//  - Any doubt (an insertion inside a second, a hash shared by two keys) drops the second
//    or answers "not quiet", so that the caller walks the window as it always would.
#ifndef QUELTO_SECONDINDEX_H
#define QUELTO_SECONDINDEX_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class SecondIndex {
  public:
    typedef EventList::iterator Iter;
    enum Rule { IN_OUT = 0, JOIN = 1 };

    // The events each rule looks at.
    static bool inOutCandidate(const Event& e) {
        return !e.feature.empty() && !e.user.empty() && e.used != 0;
    }
    static bool joinCandidate(const Event& e) {
        if (e.feature.empty() || (e.type != CHANGE && e.type != ZERO)) return false;
        return (!e.user.empty() && e.used != 0) || e.type == ZERO;
    }

    // True when rule has nothing to act on in the seconds from..to: no two of its events
    // of one usage key follow each other in one second in a way the rule acts on. hint is
    // an element near those seconds, where finding a second's events starts.
    bool quiet(EventList& events, Iter hint, int64_t from, int64_t to, Rule rule);
    // x has been inserted into the stream (or, after a change of time, has settled).
    void added(EventList& events, Iter x);
    // x is about to be erased, or to get another time.
    void removed(Iter x);
    // The rules may have changed the events of these seconds in place.
    void forget(int64_t from, int64_t to);
    // The seconds before time are not likely to be asked about again: once enough seconds
    // are kept, those are let go (a second asked about later is built again), so that the
    // index holds about the seconds near the walk instead of the whole day.
    void trim(int64_t time);

  private:
    struct Entry {
        std::size_t hash;
        Iter at;
    };
    struct Second {
        std::vector<Entry> entries;  // in stream order
        int8_t state[2] = {-1, -1};  // per rule: -1 not known, 0 quiet, 1 may act
    };

    // One key's latest events of the second while it is evaluated.
    struct Slot {
        std::size_t hash;
        const Event* first;  // null: the slot is free
        const Event* lastInOut;
        const Event* lastJoin;
    };

    static bool carriesUse(const Event& e) { return inOutCandidate(e) || joinCandidate(e); }
    Second& build(EventList& events, Iter hint, int32_t second);
    bool mayAct(Second& s, Rule rule);
    // Sets both rules' states of s in one pass over its events.
    void evaluate(Second& s);

    std::unordered_map<int32_t, Second> seconds;
    std::size_t trimAt = 1024;  // seconds kept before trim lets the earlier ones go
    std::vector<Slot> slots;    // open addressing by hash, reused from second to second
};

}  // namespace Quelto

#endif
