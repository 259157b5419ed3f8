// Assembly: walks a product's corrected stream of one day into archive output through the
// ArchiveWriter: a snapshot at each GMT midnight passed, a status block at each local
// midnight passed, one record per usage state that ends or is left open at the end of the
// stream. The open states stay in the product's usage from day to day. Also places the
// events that the corrections insert (insert).
#ifndef QUELTO_ASSEMBLY_H
#define QUELTO_ASSEMBLY_H

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class ArchiveWriter;
class DayBounds;
class Journal;
class ProductState;
class Settings;

class Assembly {
  public:
    Assembly(const Settings& settings, Journal& journal, ArchiveWriter& writer)
        : settings(settings), journal(journal), writer(writer) {}

    void process(ProductState& state, const DayBounds& day, EventList& events);

    // Inserts a copy of event into events at the anchor point looks for, searching back from
    // position (backward) or forward from it; for an anchor that isTimeChange the copy
    // takes the anchor's time and zone. Backward without an anchor, nothing is inserted.
    // Returns the copy's position, or events.end() when nothing was inserted.
    static EventList::iterator insert(Event& event, InsertPoint point, EventList& events,
                                      const EventList::iterator& position, bool backward);
    // The anchors 1 to 5 give the inserted event their time.
    static bool isTimeChange(InsertPoint point);

  private:
    const Settings& settings;
    Journal& journal;
    ArchiveWriter& writer;
};

}  // namespace Quelto

#endif
