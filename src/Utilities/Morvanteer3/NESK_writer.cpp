// Archive writer: snapshot files and event archive files. Not built yet: the bodies below
// only keep the builder compiling.
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

void NESK::makeNesk(const std::string& /*product*/, long /*t*/) {}

void NESK::writeEventStatus(const std::string& /*product*/, long /*t*/) {}

void NESK::writeStatusEvent(const std::string& /*product*/, const Event& /*event*/) {}

}  // namespace Quelto
