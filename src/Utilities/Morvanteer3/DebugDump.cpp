/*
 * Turns events into single text lines and sends them to the debug log, one by one, as a list or as
 * a product's usage. The writing methods return at once unless the global level is exactly 5 and a
 * log is given. List dumps send each event through debugEvent and dumpLine until the shared Limit
 * is reached, then noteLeftOut reports the rest.
 */
#include "Utilities/Morvanteer3/DebugDump.h"

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/ProductState.h"

namespace Quelto {

namespace {

// Indexed by the EventType number, so the order must follow the enumeration; the equal width of
// ten keeps the time stamps aligned.
const char* const TypeLabels[] = {
    "UNDEF    :", "CHANGE   :", "STATUS   :", "SHUTDOWN :", "STARTUP  :",
    "POLLSTART:", "POLLEND  :", "ZDREND   :", "ZDREND_MN:", "ZERO     :"};
const char* const SourceLabels[] = {":SRC_UNDEF", ":SRC_ZDR", ":SRC_POLL", ":SRC_NESK"};

long Limit = 1000;

void noteLeftOut(const LoggerUnit* log, size_t total) {
    if (total > static_cast<size_t>(Limit))
        log->debug(5, "... %i more event(s) left out (dump limit %i).",
                   Param() << static_cast<long>(total - Limit) << Limit);
}

}  // namespace

// A negative limit becomes 0, because the dump loops stop only when their count equals Limit and
// noteLeftOut casts it to an unsigned type.
void DebugDump::setLimit(long events) { Limit = events < 0 ? 0 : events; }

long DebugDump::limit() { return Limit; }

bool DebugDump::on() { return LoggerUnit::getGlobalDebugLevel() == 5; }

std::string DebugDump::dumpLine(const std::string& label, const Event& event) {
    std::string line;
    if (!label.empty()) line += label + ": ";
    // Event::fromRecord can store any 32-bit type, so the range is checked before the table is
    // indexed.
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

void DebugDump::debugEvent(const LoggerUnit* log, const std::string& label, const Event& event) {
    if (!on() || !log) return;
    log->debug(5, dumpLine(label, event));
}

void DebugDump::debugEventStream(const LoggerUnit* log, const std::string& label,
                                 const std::string& product, const EventList& events) {
    if (!on() || !log) return;
    log->debug(5, label + " (%s):", Param() << product);
    long shown = 0;
    for (const Event& event : events) {
        // With a limit of 3 the counter passes 0, 1 and 2 and stops at the fourth event; a limit
        // of 0 stops before the first.
        if (shown++ == Limit) break;
        debugEvent(log, "stream", event);
    }
    noteLeftOut(log, events.size());
}

void DebugDump::debugStatus(const LoggerUnit* log, const ProductState& state) {
    if (!on() || !log) return;
    long shown = 0;
    for (const OpenUses::Use* use : state.usage.inKeyOrder()) {
        if (shown++ == Limit) break;
        debugEvent(log, "status", use->state);
    }
    noteLeftOut(log, state.usage.size());
}

}  // namespace Quelto
