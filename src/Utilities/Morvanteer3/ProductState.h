// ProductState: what the builder carries for one product from event to event and day to
// day. The driver holds one per product for the whole run, looks it up once per product
// and day and hands it to each stage by reference.
//
// Invariants: in a build only a name that passes isValidProduct gets a state (the
// temporary store refuses every other one, so no file is ever named after it);
// correctedUsage and correctedIndex are empty outside Corrections::correctEvents;
// zeroCandidates is empty between days.
#ifndef QUELTO_PRODUCTSTATE_H
#define QUELTO_PRODUCTSTATE_H

#include <string>

#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/OpenUses.h"
#include "Utilities/Morvanteer3/WorkingState.h"

namespace Quelto {

class ProductState {
  public:
    // Known features by feature and vendor as a usage id, for a walk over one day's stream.
    // A walk keeps its index while it erases no entry of knownFeatures, and empties it when
    // it does.
    typedef KeyTable<EventMap::iterator> FeatureIndex;

    explicit ProductState(const std::string& name);

    const std::string name;
    bool noValidEvents;
    long nextGmtMidnight;
    long nextLocalMidnight;
    long lastPollStart;
    long lastPollEnd;
    uint32_t pollNumber;  // of the corrections' walk: the poll being read, from 1
    WorkingStates correctedUsage;  // the corrections' working states, one per usage key
    // correctedUsage by usage id: kept by the corrections while they run, so that finding a
    // state needs no key text.
    KeyTable<WorkingState*> correctedIndex;
    // Usage keys the last walk of the corrections had: the walks over a day's stream make
    // room for as many ahead.
    std::size_t usageKeys;
    OpenUses usage;           // the current use of each usage key that has one
    EventMap zeroCandidates;  // zero key -> event collecting zero-duration uses
    EventMap knownFeatures;   // feature key -> feature description

    // Merges the event's feature description into knownFeatures and fills what the event
    // lacks from it (version, vendor, issued); finds entries through index when one is
    // given. An event without a feature changes nothing.
    void updateKnown(Event& event, FeatureIndex* index);

    // A product name may become part of a file name: refuses an empty name, "." and "..",
    // and names holding "/", "\", "?", "*" or a control byte.
    static bool isValidProduct(const std::string& product);
};

}  // namespace Quelto

#endif
