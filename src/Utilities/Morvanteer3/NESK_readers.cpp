// Readers of the day's input files: poller snapshots and server debug-log slices.
// Not built yet: the bodies below only keep the builder compiling.
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

void NESK::parseTessalin(const std::string& /*path*/) {}

void NESK::parseZaldor(const std::string& /*path*/) {}

bool NESK::getTime(std::string& /*line*/, std::string& /*daemon*/, DateTime& /*clock*/) {
    return false;
}

}  // namespace Quelto
