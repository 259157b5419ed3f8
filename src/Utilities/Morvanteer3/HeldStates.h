// HeldStates: the working states of the corrections that may hold licenses. At the end of
// every poll the corrections give back what users the poll no longer lists held; a site
// with many users has seen far more usage keys by the evening than hold anything at any one
// time, so that walk visits these states instead of every key of the day.
//
// Invariant while tracking: every entry of the tracked map with used > 0 is listed (the
// caller notes each entry whose used may have risen, and the map gets no entries past
// start() that are not noted); each entry is listed once; listed entries that hold nothing
// any more are dropped by the next collect(). The map's iterators must stay valid while
// tracked (entries are never erased from it).
#ifndef QUELTO_HELDSTATES_H
#define QUELTO_HELDSTATES_H

#include <unordered_set>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class HeldStates {
  public:
    typedef std::vector<EventMap::iterator> Selection;

    // Starts tracking map with the entries that hold licenses now.
    void start(EventMap& map);
    // Stops tracking; tracking() is false until the next start().
    void stop();
    bool tracking() const { return active; }

    // The entry's used may have risen.
    void note(EventMap::iterator entry) {
        if (entry->second.used > 0 && members.insert(&entry->second).second)
            listed.push_back(entry);
    }

    // The entries with used > 0 for which pick(entry) is true, in key order.
    template <class Pick>
    void collect(Pick pick, Selection& out) {
        out.clear();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const EventMap::iterator entry = listed[i];
            if (entry->second.used <= 0) {
                members.erase(&entry->second);
                continue;
            }
            listed[kept++] = entry;
            if (pick(entry)) out.push_back(entry);
        }
        listed.resize(kept);
        sortByKey(out);
    }

    std::size_t size() const { return listed.size(); }

  private:
    static void sortByKey(Selection& entries);

    bool active = false;
    Selection listed;
    std::unordered_set<const Event*> members;
};

}  // namespace Quelto

#endif
