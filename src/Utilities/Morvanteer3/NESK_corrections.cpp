// Event corrections: repairing a product's stream before assembly. Not built yet: the
// bodies below only keep the builder compiling.
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

void NESK::correctEvents(const std::string& /*product*/, EventList& /*events*/) {}

void NESK::correctEvent(const std::string& /*product*/, Event& /*event*/, EventList& /*events*/,
                        EventList::iterator& /*position*/) {}

void NESK::correctChange(const std::string& /*product*/, Event& /*change*/, Event& /*state*/,
                         EventList& /*events*/, EventList::iterator& /*position*/) {}

void NESK::resetNotFound(const std::string& /*product*/, EventList& /*events*/,
                         EventList::iterator& /*position*/) {}

bool NESK::findEvent(EventList& /*events*/, const Event& /*event*/,
                     EventList::iterator& /*position*/) {
    return false;
}

bool NESK::matchEvent(const Event& /*event*/, const Event& /*candidate*/) { return false; }

}  // namespace Quelto
