// Stream assembly: walking a product's corrected stream into archive output, and placing
// events inserted by the corrections. Not built yet: the bodies below only keep the builder
// compiling.
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

void NESK::process(const std::string& /*product*/, EventList& /*events*/) {}

void NESK::insert(Event& /*event*/, InsertPoint /*point*/, EventList& /*events*/,
                  const EventList::iterator& /*position*/, bool /*backward*/) {}

}  // namespace Quelto
