/*
 * Passes numbered errors to the logger, or drops them when it is null.
 */
#include "Utilities/Morvanteer3/Journal.h"

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"

namespace Quelto {

void Journal::error(unsigned int number, const std::string& text) const {
    if (log) log->error(number, Param() << text);
}

}  // namespace Quelto
