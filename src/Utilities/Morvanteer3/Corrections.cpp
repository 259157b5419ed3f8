#include "Utilities/Morvanteer3/Corrections.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/Assembly.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/UsageId.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

namespace Quelto {

namespace {


// The working state of e's usage key, or null.
WorkingState* findCorrected(ProductState& cache, const Event& e) {
    WorkingState* const* found = cache.correctedIndex.find(UsageId::of(e));
    return found ? *found : nullptr;
}

// The working state of e's usage key becomes value (added when the key has none).
WorkingState& setCorrected(ProductState& cache, const Event& e, const Event& value) {
    const UsageId id = UsageId::of(e);
    if (WorkingState* const* found = cache.correctedIndex.find(id)) {
        (*found)->state = value;
        return **found;
    }
    cache.correctedUsage.emplace_back(UsageKey::of(e), value);
    WorkingState& added = cache.correctedUsage.back();
    cache.correctedIndex[id] = &added;
    return added;
}

// Licenses the working state of the usage key id holds.
int32_t usedOf(ProductState& cache, const UsageId& id) {
    WorkingState* const* found = cache.correctedIndex.find(id);
    return found ? (*found)->state.used : 0;
}

// Asks early for what the walk will look at for the events a few places after it: with
// many users the index and the states are far larger than the processor's caches, and the
// waits overlap this way. Eight places ahead the index slot of the event's key is asked
// for, four places ahead (when that slot has arrived) the state it points at. The places
// are found again from it every time, because the walk inserts, erases and moves its
// position. Always inlined (see KeyTable::prefetch).
__attribute__((always_inline)) inline void prefetchAhead(ProductState& cache,
                                                         const EventList& events,
                                                         EventList::const_iterator it) {
    for (int i = 0; i < 4; ++i)
        if (it == events.end() || ++it == events.end()) return;
    if (!it->feature.empty())
        if (WorkingState* const* state = cache.correctedIndex.find(UsageId::of(*it)))
            __builtin_prefetch(*state);
    for (int i = 0; i < 4; ++i)
        if (++it == events.end()) return;
    if (!it->feature.empty()) cache.correctedIndex.prefetch(UsageId::of(*it));
}

// The working states start as the product's current use, in key order.
void startCorrected(ProductState& cache) {
    cache.correctedUsage.clear();
    cache.correctedIndex.release();
    cache.correctedIndex.reserve(std::max(cache.usage.size(), cache.usageKeys));
    for (const OpenUses::Use* use : cache.usage.inKeyOrder()) {
        cache.correctedUsage.emplace_back(use->usageKey(), use->state);
        cache.correctedIndex[use->id()] = &cache.correctedUsage.back();
    }
}

// The event no longer counts for anybody; its type and time stay.
void neutralise(Event& e) {
    e.user.clear();
    e.host.clear();
    e.used = 0;
    e.queued = 0;
}

// Where a missing checkout goes for a missing-out mode ("min" and the others).
InsertPoint missingOutPoint(MissingOutMode mode) {
    switch (mode) {
        case MissingOutMode::MAX:
            return IP_POLLSTART_OR_STARTUP;
        case MissingOutMode::MIN:
            return IP_HERE;
        default:
            return IP_POLLEND_OR_STARTUP;
    }
}

bool fromPoll(const Event& e) {
    return e.source == SRC_POLL || e.source == SRC_NESK;
}

bool hasPollOrStart(const EventList& events) {
    for (const Event& e : events)
        if (e.type == POLLSTART || e.type == STARTUP) return true;
    return false;
}

}  // namespace

void Corrections::correctEvents(ProductState& state, EventList& events) {
    const std::string& product = state.name;
    const LoggerUnit* log = journal.log;
    if (log) log->debug(3, "Running corrections");
    ProductState& cache = state;

    // Nothing is known about the use before the first poll or server start; a stream with
    // neither is built from its log events on what the product holds when so configured.
    EventList::iterator it = events.begin();
    logOnly = settings.logWithoutPolls && !hasPollOrStart(events);
    if (logOnly && log) log->debug(3, "No poll and no server start; building from the log");
    while (!logOnly && it != events.end() && it->type != POLLSTART && it->type != STARTUP) {
        it->used = 0;
        it->queued = 0;
        it->user.clear();
        it->host.clear();
        ++it;
    }
    if (it == events.end()) {
        if (log) log->warning(18, Param() << product);
        cache.noValidEvents = true;
        return;
    }

    cache.noValidEvents = false;
    startCorrected(cache);
    limit.begin(cache.correctedUsage);
    held.start(cache.correctedUsage);
    // A key counts as listed by the poll being read when its mark is this number; marks
    // start at 0, so before the first poll no key is listed.
    cache.pollNumber = 1;
    cache.lastPollStart = 0;
    cache.lastPollEnd = 0;
    bool inShutdown = false;
    ProductState::FeatureIndex features;

    while (it != events.end()) {
        prefetchAhead(cache, events, it);
        Event& e = *it;
        if (e.type == STARTUP)
            inShutdown = false;
        else if (e.type == SHUTDOWN)
            inShutdown = true;
        else if (inShutdown && (e.type == CHANGE || e.type == STATUS)) {
            DebugDump::debugEvent(journal.log, "Removing event between SHUTDOWN and STARTUP", e);
            it = events.erase(it);
            continue;
        }

        if (e.type == POLLSTART) {
            limit.pollStarted();
            ++cache.pollNumber;
            cache.lastPollStart = e.time;
            cache.lastPollEnd = e.endTime;
        } else if (e.type == POLLEND) {
            resetNotFound(cache, events, it);
            cache.lastPollStart = 0;
        } else if (e.feature.empty()) {
            bool close = false;
            if (e.type == STARTUP) {
                cache.knownFeatures.clear();
                features.clear();
                cache.usage.clear();
                close = e.time > cache.lastPollEnd;
            } else if (e.type == SHUTDOWN) {
                close = true;
            }
            if (close) {
                // Every open use ends here, in key order: a closing state lands right
                // before e.
                held.collect([](const WorkingState*) { return true; }, resets);
                for (WorkingState* entry : resets) {
                    Event& s = entry->state;
                    limit.change(s, it, -static_cast<int64_t>(s.used));
                    s.type = STATUS;
                    s.time = e.time;
                    s.timeZone = e.timeZone;
                    s.used = 0;
                    Event closing = s;
                    Assembly::insert(closing, IP_HERE, events, it, false);
                }
            }
        } else {
            cache.updateKnown(e, &features);
            // The key as it is now: a correction may blank the event's user. Only the
            // state of e's own key changes here.
            const UsageId id = UsageId::of(e);
            const int64_t before = usedOf(cache, id);
            correctEvent(cache, e, events, it);
            limit.change(e, it, usedOf(cache, id) - before);
            if (WorkingState* const* entry = cache.correctedIndex.find(id)) held.note(*entry);
        }
        ++it;
    }

    held.stop();
    cache.usageKeys = cache.correctedUsage.size();
    cache.correctedUsage.clear();
    // The index is as large as the day's busiest set of users; its memory goes before the
    // stream is assembled, when the assembly's own tables grow.
    cache.correctedIndex.release();
    limit.clear();
    zeroRules.correctZeroDuration(cache, events);
    DebugDump::debugEventStream(journal.log, "Corrected", product, events);
}

void Corrections::correctEvent(ProductState& cache, Event& event, EventList& events,
                               EventList::iterator& position) {
    WorkingState* found = findCorrected(cache, event);

    if (!found) {
        if (event.type == STATUS) {
            DebugDump::debugEvent(journal.log, "Register status", event);
            WorkingState& added = setCorrected(cache, event, event);
            if (fromPoll(event)) added.seenInPoll = cache.pollNumber;
        } else if (event.type == CHANGE && (event.used > 0 || event.queued > 0)) {
            Event state = event;
            state.type = STATUS;
            DebugDump::debugEvent(journal.log, "Register status", state);
            setCorrected(cache, event, state);
        } else if (event.type == CHANGE) {
            // A give-back with no known checkout.
            if (settings.missingOutMode == MissingOutMode::NONE) {
                neutralise(event);
                return;
            }
            Event out = event;
            out.used = neg32(event.used);
            out.queued = neg32(event.queued);
            insertMissing(out, events, position);
            out.used = add32(out.used, event.used);
            out.queued = add32(out.queued, event.queued);
            DebugDump::debugEvent(journal.log, "Register status", out);
            setCorrected(cache, event, out);
        }
        return;
    }

    Event& s = found->state;
    switch (event.type) {
        case STATUS:
            s.time = event.time;
            s.timeZone = event.timeZone;
            s.type = event.type;
            s.used = event.used;
            // The state now comes from the poll, whoever made it first: the collision
            // rule asks where the state was last set.
            s.source = event.source;
            if (event.issued != 0) s.issued = event.issued;
            if (fromPoll(event)) found->seenInPoll = cache.pollNumber;
            break;
        case CHANGE:
            correctChange(cache, event, s, events, position);
            break;
        case SHUTDOWN:
        case STARTUP:
            s.time = event.time;
            s.timeZone = event.timeZone;
            s.type = event.type;
            s.used = 0;
            s.queued = 0;
            break;
        default:
            break;
    }
}

void Corrections::correctChange(ProductState& cache, Event& change, Event& corrected,
                                EventList& events, EventList::iterator& position) {
    const std::string& product = cache.name;
    Event& c = change;
    Event& s = corrected;

    // A log checkout inside the poll that already reported the user's state.
    if (c.used > 0 && c.source == SRC_ZDR && s.source == SRC_POLL && cache.lastPollStart > 0 &&
        c.time >= cache.lastPollStart && c.time <= cache.lastPollEnd) {
        // The setting is read lower-cased, so the product is compared lower-cased too.
        const bool listed = settings.ignorePollerCollisions.count("all") > 0 ||
                            settings.ignorePollerCollisions.count(StringTools::getLower(product)) > 0;
        if (listed && position != events.begin()) {
            EventList::iterator r = position;
            do {
                --r;
                if (r->equal(s)) {
                    neutralise(*r);
                    setCorrected(cache, c, c);
                    return;
                }
            } while (r != events.begin());
        }
    }

    s.time = c.time;
    s.timeZone = c.timeZone;
    s.type = c.type;

    if (c.used <= 0 && c.queued <= 0) {
        // Magnitudes in 64 bits: the negation of the lowest 32-bit count does not fit.
        const int64_t backUsed = -static_cast<int64_t>(c.used);
        const int64_t backQueued = -static_cast<int64_t>(c.queued);
        if (c.used < 0 && s.used >= backUsed) {
            s.used = add32(s.used, c.used);
            return;
        }
        if (c.queued < 0 && s.queued >= backQueued) {
            s.queued = add32(s.queued, c.queued);
            return;
        }
        if (settings.missingOutMode == MissingOutMode::NONE) {
            neutralise(c);
            c.type = CHANGE;
            return;
        }
        if (c.used >= 0) {
            if (c.queued >= 0) return;
            // More dequeued than was queued: the missing queueing goes right before c.
            Event q = c;
            q.queued = neg32(c.queued);
            Assembly::insert(q, IP_HERE, events, position, false);
            s.queued = add32(q.queued, c.queued);
            return;
        }
        // More given back than is known: the missing checkout is inserted.
        Event out = c;
        out.used = neg32(c.used);
        insertMissing(out, events, position);
        s.used = add32(out.used, c.used);
        return;
    }

    if (c.used >= 1 && s.queued >= 1) {
        // The user was waiting and now gets licenses: the dequeue goes right before c.
        Event d = s;
        d.used = 0;
        d.type = CHANGE;
        d.queued = neg32(std::min(c.used, s.queued));
        Assembly::insert(d, IP_HERE, events, position, false);
        s.queued = add32(s.queued, d.queued);
    }
    s.used = add32(s.used, c.used);
    s.queued = add32(s.queued, c.queued);
    if (s.issued != 0 && static_cast<uint32_t>(s.used) > s.issued) {
        // More in use than the feature has: the excess is checked in right before c.
        Event back = s;
        back.type = CHANGE;
        back.used = static_cast<int32_t>(s.issued - static_cast<uint32_t>(s.used));
        Assembly::insert(back, IP_HERE, events, position, false);
        s.used = static_cast<int32_t>(s.issued);
    }
}

void Corrections::insertMissing(Event& event, EventList& events, EventList::iterator& position) {
    const InsertPoint point = missingOutPoint(settings.missingOutMode);
    EventList::iterator inserted;
    if (logOnly && point != IP_HERE) {
        // No poll or start to look for: the start of the day's data stands in for them.
        EventList::iterator first = events.begin();
        inserted = Assembly::insert(event, point, events, first, true);
    } else {
        inserted = Assembly::insert(event, point, events, position, true);
    }
    bool moved = false;
    const EventList::iterator placed = limit.placeMissingOut(inserted, position, events, moved);
    if (moved) {
        if (journal.log) journal.log->debug(3, "Missing checkout moved after its feature was full");
        event.time = placed->time;
        event.timeZone = placed->timeZone;
    }
}

void Corrections::resetNotFound(ProductState& cache, EventList& events,
                                EventList::iterator& position) {
    const LoggerUnit* log = journal.log;
    const std::string& product = cache.name;
    // A poll that took too long had its usage lines discarded: its POLLEND stands at its
    // start while the poll itself ended later. Not seeing a user there means nothing.
    if (position != events.end() && position->type == POLLEND &&
        position->time == cache.lastPollStart && cache.lastPollEnd > cache.lastPollStart) {
        if (log) log->debug(3, "Poll usage was not read; nobody is reset");
        return;
    }
    if (log) log->debug(3, "Resetting non-found features of last poll");
    // The states that held licenses since before the poll and that the poll did not list,
    // in key order.
    auto notSeen = [&cache](const WorkingState* entry) {
        return entry->state.time < cache.lastPollStart && entry->seenInPoll != cache.pollNumber;
    };
    if (held.tracking()) {
        held.collect(notSeen, resets);
    } else {
        resets.clear();
        for (WorkingState& entry : cache.correctedUsage)
            if (entry.state.used > 0 && notSeen(&entry)) resets.push_back(&entry);
        HeldStates::sortByKey(resets);
    }
    for (WorkingState* entry : resets) {
        Event& s = entry->state;
        DebugDump::debugEvent(journal.log, "Resetting event", s);
        // Where the feature counted more than issued the use had ended; the rest of it
        // and what was waited for are given back at the poll's start.
        const int32_t left = limit.endLostUse(s, events);
        if (left != s.used && log)
            log->debug(3, "Use ended where its feature was over its licenses");
        if (left != 0 || s.queued != 0) {
            Event in = s;
            in.type = CHANGE;
            in.used = neg32(left);
            in.queued = neg32(s.queued);
            Assembly::insert(in, IP_POLLSTART, events, position, true);
        }
        s.time = static_cast<int32_t>(cache.lastPollStart);
        s.used = 0;
        s.queued = 0;
    }
    limit.pollEnded();
    DebugDump::debugEventStream(journal.log, "Reset not found", product, events);
}

bool Corrections::findEvent(EventList& events, const Event& event, EventList::iterator& position) {
    DebugDump::debugEvent(journal.log, "Searching for matching event", event);
    if (position == events.end()) return false;
    if (position->type == CHANGE && position->used != 0) return true;
    if (position->time <= event.time) {
        for (; position != events.end(); ++position) {
            if (matchEvent(event, *position)) return true;
        }
        return false;
    }
    for (;;) {
        if (matchEvent(event, *position)) return true;
        if (position == events.begin()) return false;
        --position;
    }
}

bool Corrections::matchEvent(const Event& event, const Event& candidate) {
    const int64_t a = event.time, b = candidate.time;
    return a - a % 3600 == b - b % 3600 && event.type == candidate.type && candidate.used != 0 &&
           event.feature == candidate.feature && event.vendor == candidate.vendor &&
           event.user == candidate.user && event.host == candidate.host;
}

}  // namespace Quelto
