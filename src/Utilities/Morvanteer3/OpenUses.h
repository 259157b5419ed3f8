// OpenUses: the open uses of one product, one per usage key, carried from event to event
// and from day to day. Each use holds the state its key has reached and the names of the
// key it was opened under (the state's own names may be completed later, its key stays).
//
// A stream opens and closes a use for nearly every checkout of a site with many short uses,
// so opening and closing touch no other use: a use sits in a block of its own kind and
// keeps its address until it is closed, and its slot serves the next use opened. The
// order of the key texts, which the snapshots, status blocks and the end of a day are
// written in, is made by sorting only when a walk asks for it (inKeyOrder).
//
// Invariants: no two open uses have the same key; size() counts the open uses; a Use
// reference stays valid until that use is closed or clear() is called.
#ifndef QUELTO_OPENUSES_H
#define QUELTO_OPENUSES_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/UsageId.h"
#include "Utilities/Morvanteer3/UsageKey.h"

namespace Quelto {

class OpenUses {
  public:
    class Use {
      public:
        Event state;
        // The key the use was opened under.
        const UsageKey& usageKey() const { return keyNames; }
        std::string key() const { return keyNames.text(); }
        UsageId id() const { return keyNames.id(); }

      private:
        friend class OpenUses;
        UsageKey keyNames;
        bool open = false;
    };

    // Opens a use of e's usage key with e as its state. The caller knows that the key has
    // no open use (the assembly follows every key of a stream).
    Use& open(const Event& e);
    void close(Use& use);
    // The state of e's key becomes e, opening a use when none is open. Looks at every open
    // use: for setting a product's state up by hand, not for the events of a stream.
    Use& put(const Event& e);
    // The open use of the key, or null; looks at every open use like put().
    Use* find(const std::string& key);

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear();

    // The open uses in the order of their key texts (byte by byte).
    std::vector<Use*> inKeyOrder();
    std::vector<const Use*> inKeyOrder() const;
    // Calls f(Use&) for every open use, in no particular order.
    template <class F>
    void forEach(F f) {
        for (Use& u : uses)
            if (u.open) f(u);
    }

  private:
    template <class U, class Uses>
    static std::vector<U*> sorted(Uses& uses);

    std::deque<Use> uses;     // open and closed; a closed one's slot is on freeSlots
    std::vector<Use*> freeSlots;
    std::size_t count = 0;
};

}  // namespace Quelto

#endif
