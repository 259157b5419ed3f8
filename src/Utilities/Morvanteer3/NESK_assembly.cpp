// Stream assembly: walking a product's corrected stream of one day into archive output
// (snapshots at GMT midnights, status blocks at local midnights, one record per usage state
// that ends or is left open), and placing the events that the corrections insert.
#include <iterator>
#include <map>

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/NESK.h"
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

namespace {

const long DaySeconds = 86400;

bool dumping() { return LoggerUnit::getGlobalDebugLevel() == 5; }

// Adds two counts without signed overflow; the sum wraps modulo 2^32 like the 32-bit field.
int32_t addCounts(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Whether element r is the anchor that point looks for.
bool isAnchor(NESK::InsertPoint point, const NESK::Event& r) {
    switch (point) {
        case NESK::IP_POLLSTART_OR_STARTUP:
            return r.type == NESK::POLLSTART || r.type == NESK::STARTUP;
        case NESK::IP_POLLEND_OR_STARTUP:
            return r.type == NESK::POLLEND || r.type == NESK::STARTUP;
        case NESK::IP_ADJACENT:
        case NESK::IP_HERE:
            return true;
        case NESK::IP_POLLSTART:
            return r.type == NESK::POLLSTART;
        case NESK::IP_POLLEND:
            return r.type == NESK::POLLEND;
        default:
            return false;
    }
}

}  // namespace

void NESK::process(const std::string& product, EventList& events) {
    if (events.empty()) return;

    ProductCache& cache = products[product];
    cache.nextGmtMidnight = dayStart;
    cache.nextLocalMidnight = localDayStart;
    // Per usage id (the text of a key is built only for a new entry): the open use in
    // cache.usage, if any, and when the user was last seen (0: not seen).
    struct Seen {
        EventMap::iterator state;
        bool open = false;
        long last = 0;
    };
    KeyTable<Seen> keys;
    FeatureIndex features;  // nothing below erases a known feature
    for (EventMap::iterator u = cache.usage.begin(); u != cache.usage.end(); ++u) {
        Seen& k = keys[UsageId::ofKey(u->first)];
        k.state = u;
        k.open = true;
    }
    long lastZdrEnd = 0;
    long earliest = 0;
    const EventList::iterator last = std::prev(events.end());
    const long periodEnd = periodEndGmt.getInternalTime();
    const LoggerUnit* log = loggerParams.unit.isNull() ? nullptr : loggerParams.unit.get();
    // The local day of the current event; events come in order, so it is looked up again
    // only when an event leaves it.
    long localDayFrom = 1;
    long localDayTo = 0;

    for (EventList::iterator it = events.begin(); it != events.end(); ++it) {
        Event& e = *it;
        const long time = e.time;
        e.written = false;
        debugEvent("NEXT", e);
        if (e.type == ZDREND || e.type == ZDREND_MN) lastZdrEnd = time;
        updateKnown(cache, e, &features);

        if (time < localDayFrom || time >= localDayTo) {
            localDayFrom = localMidnightAtOrBefore(time);
            localDayTo = localMidnightAfter(time);
        }
        if (earliest == 0 || time < earliest) earliest = time;
        const long gmtMidnight = time - time % DaySeconds;
        const long localMidnight = localDayFrom;

        // GMT midnight: a snapshot of the open use, if anything before it was seen today.
        if (time > cache.nextGmtMidnight || (time == cache.nextGmtMidnight && it == last)) {
            bool zdrEndOnBoundary =
                e.type == ZDREND && time == cache.nextGmtMidnight && time < periodEnd;
            if (cache.usage.empty() && !zdrEndOnBoundary) {
                cache.nextGmtMidnight = gmtMidnight + DaySeconds;
            } else {
                if (dumping())
                    debugEvent("PASSED GMT MIDNIGHT " +
                                   DateTime(cache.nextGmtMidnight).toString(true, false, false),
                               e);
                cache.nextGmtMidnight = gmtMidnight + DaySeconds;
                if (earliest < gmtMidnight) makeNesk(product, gmtMidnight);
            }
        }

        // Local midnight: the status block of the event archive.
        if (time > cache.nextLocalMidnight) {
            if (cache.usage.empty() && cache.knownFeatures.empty()) {
                cache.nextLocalMidnight = localDayTo;
            } else {
                if (dumping())
                    debugEvent("PASSED LOCAL MIDNIGHT " +
                                   DateTime(cache.nextLocalMidnight).toString(true, false, false),
                               e);
                cache.nextLocalMidnight = localDayTo;
                writeEventStatus(product, localMidnight);
            }
        }

        if (e.type == ZDREND || e.type == ZDREND_MN) writeStatusEvent(product, e);
        if (e.type == ZERO) {
            if (e.zeroCount != 0) writeStatusEvent(product, e);
            continue;
        }
        if (e.feature.empty()) continue;

        Seen& k = keys[UsageId::of(e)];
        if (e.type == CHANGE || e.type == SHUTDOWN) k.last = time;
        if (e.type != STATUS && e.type != CHANGE) continue;

        if (!k.open) {
            if (!e.user.empty()) {
                k.state = cache.usage.insert(std::make_pair(e.usageKey(), e)).first;
                k.open = true;
                debugEvent("Status-insert", e);
                k.last = time;
            }
            continue;
        }

        EventMap::iterator found = k.state;
        Event& s = found->second;
        debugEvent("Status-found", s);
        updateKnown(cache, s, &features);
        if (e.type == STATUS) {
            debugEvent("Checking STATUS", e);
            if (s.used == e.used) continue;  // a change of the queue alone is no new state
            if (!s.written) {
                writeStatusEvent(product, s);
                s.written = true;
            }
            s.time = e.time;
            s.timeZone = e.timeZone;
            s.written = false;
            s.used = e.used;
            s.queued = e.queued;
            k.last = time;
        } else {
            debugEvent("Checking CHANGE", e);
            if (!s.written) {
                if (log) log->debug(4, "CHANGE was not previously written. Writing it now.");
                writeStatusEvent(product, s);
                s.written = true;
            }
            s.time = e.time;
            s.timeZone = e.timeZone;
            s.written = false;
            s.used = addCounts(s.used, e.used);
            s.queued = addCounts(s.queued, e.queued);
            s.zeroCount = e.zeroCount;
            if (s.used == 0 && s.queued == 0) {
                writeStatusEvent(product, s);
                k.open = false;
                cache.usage.erase(found);
            }
        }
    }

    // End of the stream: every state not yet recorded is recorded at the time its user was
    // last seen (or the end of the log data); the states carry over to the next day.
    for (auto& entry : cache.usage) {
        Event& s = entry.second;
        const Seen* seen = keys.find(UsageId::of(s));
        long lastTime = seen ? seen->last : 0;
        if (lastTime > 0)
            s.time = static_cast<int32_t>(lastTime);
        else if (lastZdrEnd > 0)
            s.time = static_cast<int32_t>(lastZdrEnd);
        if (log) log->debug(4, "last_time: %i", Param() << lastTime);
        if (!s.written) {
            if (log) log->debug(4, "Dumping at time: %i", Param() << static_cast<long>(s.time));
            writeStatusEvent(product, s);
            s.written = true;
        }
    }
}

void NESK::insert(Event& event, InsertPoint point, EventList& events,
                  const EventList::iterator& position, bool backward) {
    const bool takeTime = isTimeChange(point);
    if (backward) {
        if (position == events.begin()) {
            if (takeTime && position != events.end()) {
                event.time = position->time;
                event.timeZone = position->timeZone;
            }
            events.insert(position, event);
            return;
        }
        EventList::iterator r = std::prev(position);
        for (;;) {
            if (isAnchor(point, *r)) {
                if (takeTime) {
                    event.time = r->time;
                    event.timeZone = r->timeZone;
                }
                bool after = point == IP_POLLSTART_OR_STARTUP || point == IP_POLLEND_OR_STARTUP ||
                             point == IP_ADJACENT;
                events.insert(after ? std::next(r) : r, event);
                return;
            }
            if (r == events.begin()) return;  // no anchor: nothing is inserted
            --r;
        }
    }

    if (position == events.end()) {
        events.insert(events.end(), event);
        return;
    }
    if (takeTime) {
        event.time = position->time;
        event.timeZone = position->timeZone;
    }
    EventList::iterator r = position;
    while (r != events.end() && !isAnchor(point, *r)) ++r;
    events.insert(r, event);
}

}  // namespace Quelto
