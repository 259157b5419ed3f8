// Same-second and zero-duration rules. Not built yet: the bodies below only keep the
// builder compiling.
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

void NESK::correctZeroDuration(const std::string& /*product*/, EventList& /*events*/) {}

void NESK::removeInOut(const std::string& /*product*/, EventList& /*events*/,
                       EventList::iterator& /*position*/, long /*fromTime*/, long /*span*/) {}

void NESK::joinSame(const std::string& /*product*/, EventList& /*events*/,
                    EventList::iterator& /*position*/, long /*fromTime*/, long /*span*/) {}

void NESK::countZeroEvents(const std::string& /*product*/, EventList& /*events*/) {}

void NESK::countZeroAsOne(const std::string& /*product*/, EventList& /*events*/) {}

void NESK::floatEvent(const std::string& /*product*/, EventList& /*events*/,
                      EventList::iterator& /*position*/) {}

void NESK::removeEvent(EventList& /*events*/, EventList::iterator& /*position*/,
                       EventList::iterator& /*other*/) {}

}  // namespace Quelto
