// DebugDump: dumps of events, streams and a product's usage into the debug log. They are
// written only at global debug level 5 and not even built below it, so callers need no
// check of their own. A stream or status dump stops after limit() events with a note of how
// many were left out, so that a long day stays readable and its log bounded.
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
    // Events a stream or status dump shows at most (default 1000; 0 shows none).
    static void setLimit(long events);
    static long limit();
    static void debugEvent(const LoggerUnit* log, const std::string& label, const Event& event);
    static void debugEventStream(const LoggerUnit* log, const std::string& label,
                                 const std::string& product, const EventList& events);
    static void debugStatus(const LoggerUnit* log, const ProductState& state);
    // The dump line of an event.
    static std::string dumpLine(const std::string& label, const Event& event);
};

}  // namespace Quelto

#endif
