// DebugDump: dumps of events, streams and a product's usage into the debug log. They are
// written only at global debug level 5 and not even built below it, so callers need no
// check of their own.
#ifndef QUELTO_DEBUGDUMP_H
#define QUELTO_DEBUGDUMP_H

#include <string>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class LoggerUnit;
class ProductState;

class DebugDump {
  public:
    static bool on();
    static void debugEvent(const LoggerUnit* log, const std::string& label, const Event& event);
    static void debugEventStream(const LoggerUnit* log, const std::string& label,
                                 const std::string& product, const EventList& events);
    static void debugStatus(const LoggerUnit* log, const ProductState& state);
    // The dump line of an event.
    static std::string dumpLine(const std::string& label, const Event& event);
};

}  // namespace Quelto

#endif
