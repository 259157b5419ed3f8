#include "Utilities/Morvanteer3/Assembly.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/ArchiveWriter.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

namespace {


// Whether element r is the anchor that point looks for.
bool isAnchor(InsertPoint point, const Event& r) {
    switch (point) {
        case IP_POLLSTART_OR_STARTUP:
            return r.type == POLLSTART || r.type == STARTUP;
        case IP_POLLEND_OR_STARTUP:
            return r.type == POLLEND || r.type == STARTUP;
        case IP_ADJACENT:
        case IP_HERE:
            return true;
        case IP_POLLSTART:
            return r.type == POLLSTART;
        case IP_POLLEND:
            return r.type == POLLEND;
        default:
            return false;
    }
}

}  // namespace

void Assembly::process(ProductState& cache, const DayBounds& day, EventList& events) {
    if (events.empty()) return;

    cache.nextGmtMidnight = day.dayStart;
    cache.nextLocalMidnight = day.localDayStart;
    // Per usage id: the open use in cache.usage, if any, and when the user was last seen
    // (0: not seen).
    struct Seen {  // 16 bytes: the table holds one per usage key of the day
        OpenUses::Use* use = nullptr;
        int32_t last = 0;  // an event's time
    };
    KeyTable<Seen> keys;
    keys.reserve(std::max(cache.usage.size(), cache.usageKeys));
    ProductState::FeatureIndex features;  // nothing below erases a known feature
    cache.usage.forEach([&keys](OpenUses::Use& u) { keys[u.id()].use = &u; });
    long lastZdrEnd = 0;
    long earliest = 0;
    const EventList::iterator last = std::prev(events.end());
    const long periodEnd = settings.periodEndGmt.getInternalTime();
    const LoggerUnit* log = journal.log;
    // The local day of the current event; events come in order, so it is looked up again
    // only when an event leaves it.
    long localDayFrom = 1;
    long localDayTo = 0;

    // The keys of the events a few places ahead are asked for early, and the texts of
    // their users and hosts (which the records written need): with many users the tables
    // and texts are far larger than the processor's caches, and the waits overlap this
    // way. Nothing below erases an event, so the position ahead stays valid.
    constexpr int Ahead = 8;
    EventList::iterator ahead = events.begin();
    for (int i = 0; i < Ahead && ahead != events.end(); ++i) ++ahead;

    for (EventList::iterator it = events.begin(); it != events.end(); ++it) {
        if (ahead != events.end()) {
            if (!ahead->feature.empty()) keys.prefetch(UsageId::of(*ahead));
            ahead->user.prefetchText();
            ahead->host.prefetchText();
            ++ahead;
        }
        Event& e = *it;
        const long time = e.time;
        e.written = false;
        DebugDump::debugEvent(log, "NEXT", e);
        if (e.type == ZDREND || e.type == ZDREND_MN) lastZdrEnd = time;
        cache.updateKnown(e, &features);

        if (time < localDayFrom || time >= localDayTo) {
            localDayFrom = DayBounds::localMidnightAtOrBefore(time);
            localDayTo = DayBounds::localMidnightAfter(time);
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
                if (DebugDump::on())
                    DebugDump::debugEvent(log, "PASSED GMT MIDNIGHT " +
                                   DateTime(cache.nextGmtMidnight).toString(true, false, false),
                               e);
                cache.nextGmtMidnight = gmtMidnight + DaySeconds;
                if (earliest < gmtMidnight) writer.makeNesk(cache, gmtMidnight);
            }
        }

        // Local midnight: the status block of the event archive.
        if (time > cache.nextLocalMidnight) {
            if (cache.usage.empty() && cache.knownFeatures.empty()) {
                cache.nextLocalMidnight = localDayTo;
            } else {
                if (DebugDump::on())
                    DebugDump::debugEvent(log, "PASSED LOCAL MIDNIGHT " +
                                   DateTime(cache.nextLocalMidnight).toString(true, false, false),
                               e);
                cache.nextLocalMidnight = localDayTo;
                writer.writeEventStatus(cache, localMidnight);
            }
        }

        if (e.type == ZDREND || e.type == ZDREND_MN) writer.writeStatusEvent(cache, e);
        if (e.type == ZERO) {
            if (e.zeroCount != 0) writer.writeStatusEvent(cache, e);
            continue;
        }
        if (e.feature.empty()) continue;

        Seen& k = keys[UsageId::of(e)];
        if (e.type == CHANGE || e.type == SHUTDOWN) k.last = time;
        if (e.type != STATUS && e.type != CHANGE) continue;

        if (!k.use) {
            if (!e.user.empty()) {
                k.use = &cache.usage.open(e);
                DebugDump::debugEvent(log, "Status-insert", e);
                k.last = time;
            }
            continue;
        }

        Event& s = k.use->state;
        DebugDump::debugEvent(log, "Status-found", s);
        cache.updateKnown(s, &features);
        if (e.type == STATUS) {
            DebugDump::debugEvent(log, "Checking STATUS", e);
            if (s.used == e.used) continue;  // a change of the queue alone is no new state
            if (!s.written) {
                writer.writeStatusEvent(cache, s);
                s.written = true;
            }
            s.time = e.time;
            s.timeZone = e.timeZone;
            s.written = false;
            s.used = e.used;
            s.queued = e.queued;
            k.last = time;
        } else {
            DebugDump::debugEvent(log, "Checking CHANGE", e);
            if (!s.written) {
                if (log) log->debug(4, "CHANGE was not previously written. Writing it now.");
                writer.writeStatusEvent(cache, s);
                s.written = true;
            }
            s.time = e.time;
            s.timeZone = e.timeZone;
            s.written = false;
            s.used = add32(s.used, e.used);
            s.queued = add32(s.queued, e.queued);
            s.zeroCount = e.zeroCount;
            if (s.used == 0 && s.queued == 0) {
                writer.writeStatusEvent(cache, s);
                cache.usage.close(*k.use);
                k.use = nullptr;
            }
        }
    }

    // End of the stream: every state not yet recorded is recorded at the time its user was
    // last seen (or the end of the log data); the states carry over to the next day.
    for (OpenUses::Use* use : cache.usage.inKeyOrder()) {
        Event& s = use->state;
        const Seen* seen = keys.find(UsageId::of(s));
        long lastTime = seen ? seen->last : 0;
        if (lastTime > 0)
            s.time = static_cast<int32_t>(lastTime);
        else if (lastZdrEnd > 0)
            s.time = static_cast<int32_t>(lastZdrEnd);
        if (log) log->debug(4, "last_time: %i", Param() << lastTime);
        if (!s.written) {
            if (log) log->debug(4, "Dumping at time: %i", Param() << static_cast<long>(s.time));
            writer.writeStatusEvent(cache, s);
            s.written = true;
        }
    }
}

EventList::iterator Assembly::insert(Event& event, InsertPoint point, EventList& events,
                                     const EventList::iterator& position, bool backward) {
    const bool takeTime = isTimeChange(point);
    if (backward) {
        if (position == events.begin()) {
            if (takeTime && position != events.end()) {
                event.time = position->time;
                event.timeZone = position->timeZone;
            }
            return events.insert(position, event);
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
                return events.insert(after ? std::next(r) : r, event);
            }
            if (r == events.begin()) return events.end();  // no anchor: nothing is inserted
            --r;
        }
    }

    if (position == events.end()) return events.insert(events.end(), event);
    if (takeTime) {
        event.time = position->time;
        event.timeZone = position->timeZone;
    }
    EventList::iterator r = position;
    while (r != events.end() && !isAnchor(point, *r)) ++r;
    return events.insert(r, event);
}

bool Assembly::isTimeChange(InsertPoint point) {
    return point >= IP_POLLSTART_OR_STARTUP && point <= IP_POLLEND;
}

}  // namespace Quelto
