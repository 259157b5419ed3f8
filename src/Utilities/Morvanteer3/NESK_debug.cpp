// Debug dumps of events, streams and a product's usage: written only at global debug
// level 5, and not even built below it.
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

// Turns events into readable lines for the unit's log. Single events, the events of a stream and a
// product's usage entries all pass through debugEvent, which hands dumpLine's text to the logger.
// Both tables here are indexed by the enumeration's value, so their order must follow the
// enumerations.
const char* const TypeLabels[] = {
    "UNDEF    :", "CHANGE   :", "STATUS   :", "SHUTDOWN :", "STARTUP  :",
    "POLLSTART:", "POLLEND  :", "ZDREND   :", "ZDREND_MN:", "ZERO     :"};
const char* const SourceLabels[] = {":SRC_UNDEF", ":SRC_ZDR", ":SRC_POLL", ":SRC_NESK"};

// The test is for equality: a level above 5 gives no dump either.
bool dumping() { return LoggerUnit::getGlobalDebugLevel() == 5; }

}  // namespace

std::string NESK::dumpLine(const std::string& label, const Event& event) {
    std::string line;
    if (!label.empty()) line += label + ": ";
    // A type read from a record can be any 32-bit number, so the range check keeps the index
    // inside the table; the source below is guarded likewise.
    if (event.type >= UNDEF && event.type <= ZERO) line += TypeLabels[event.type];
    line += DateTime(static_cast<long>(event.time)).toString(true, false, false) + ":";
    line += event.vendor + ":" + event.feature + ":" + event.version + ":";
    line += StringTools::toString(static_cast<long>(event.issued)) + ":";
    line += event.user + ":" + event.host + ":";
    line += StringTools::toString(event.used) + ":";
    line += StringTools::toString(event.queued) + ":";
    line += StringTools::toString(static_cast<long>(event.zeroCount));
    if (event.source >= SRC_UNDEF && event.source <= SRC_NESK) line += SourceLabels[event.source];
    return line;
}

void NESK::debugEvent(const std::string& label, const Event& event) {
    if (!dumping() || loggerParams.unit.isNull()) return;
    loggerParams.unit->debug(5, dumpLine(label, event));
}

void NESK::debugEventStream(const std::string& label, const std::string& product,
                            const EventList& events) {
    if (!dumping() || loggerParams.unit.isNull()) return;
    loggerParams.unit->debug(5, label + " (%s):", Param() << product);
    for (const Event& event : events) debugEvent("stream", event);
}

// Looks the product up with find, because operator[] would add an empty cache for an unknown
// product merely by dumping it.
void NESK::debugStatus(const std::string& product) {
    if (!dumping() || loggerParams.unit.isNull()) return;
    std::map<std::string, ProductCache>::const_iterator it = products.find(product);
    if (it == products.end()) return;
    for (const auto& entry : it->second.usage) debugEvent("status", entry.second);
}

}  // namespace Quelto
