// Same-second and zero-duration rules: a check-in followed in the same second by a checkout
// of the same user cancels out, checkouts (and check-ins, and ZERO records) of one user in
// one second are joined, and a checkout with its check-in in the same second is left alone,
// made a use of one second, or also counted into ZERO records (CountZeroMode).
//
// countZeroAsOne reruns the cancel and join rules over a window of a few seconds after every
// shift. A window's walk may start near the caller's position instead of at the first
// element whenever that gives the same walk: every element in front of the start is earlier
// than the window. StreamWatch proves it by keeping the times of the stream's descents (an
// element later than the one after it): when none reaches the window, the elements in front
// of the start are no later than the one just before it. In that same case the watch's
// SecondIndex can tell that a window holds nothing for the rule to act on, and the window
// is then not walked at all.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Utilities/Morvanteer3/ZeroRules.h"

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/SecondIndex.h"
#include "Utilities/Morvanteer3/TempStore.h"
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

typedef EventList::iterator Iter;

namespace {

// Usage key -> the latest event of the key that a walk remembers, with its time (kept equal
// to the event's), so that the many keys last seen in another second are passed over
// without reaching their events.
struct Seen {
    Iter at;
    int32_t time;
};
typedef KeyTable<Seen> SeenTable;

UsageId keyOf(const Event& e) { return UsageId::of(e); }

// The ZERO candidates by check-in time and usage id: their keys are the time in decimal,
// ";" and the usage key.
struct ZeroSlot {
    int32_t time = 0;
    UsageId id;
    bool operator==(const ZeroSlot& o) const { return time == o.time && id == o.id; }
};
struct ZeroSlotHash {
    std::size_t operator()(const ZeroSlot& z) const {
        return UsageId::Hash()(z.id) ^
               (static_cast<std::size_t>(static_cast<uint32_t>(z.time)) * 0x9E3779B97F4A7C15ULL);
    }
};
typedef std::unordered_map<ZeroSlot, EventMap::iterator, ZeroSlotHash> ZeroIndex;

// The time at the front of a zero key: a number written the way std::to_string writes it.
bool zeroKeyTime(const std::string& key, size_t cut, int32_t& time) {
    const char* first = key.data();
    const char* last = first + cut;
    if (cut == 0 || (first[0] == '0' && cut > 1)) return false;
    if (first[0] == '-' && (cut == 1 || first[1] == '0')) return false;
    const std::from_chars_result read = std::from_chars(first, last, time);
    return read.ec == std::errc() && read.ptr == last;
}

void indexZeroCandidates(EventMap& candidates, ZeroIndex& index) {
    index.reserve(candidates.size());
    for (EventMap::iterator it = candidates.begin(); it != candidates.end(); ++it) {
        const std::string& key = it->first;
        const size_t cut = key.find(';');
        int32_t t = 0;
        // Keys zeroKey() did not make are left out.
        if (cut == std::string::npos || !zeroKeyTime(key, cut, t)) continue;
        index.emplace(ZeroSlot{t, UsageId::ofKey(key.substr(cut + 1))}, it);
    }
}

// candidates.find(std::to_string(time) + ";" + the usage key of id), through the index.
EventMap::iterator zeroEntry(EventMap& candidates, const ZeroIndex& index, int32_t time,
                                   const UsageId& id) {
    ZeroIndex::const_iterator found = index.find(ZeroSlot{time, id});
    return found == index.end() ? candidates.end() : found->second;
}

// Follows what the rules do to a stream while countZeroAsOne walks it: positions that must
// not be left on an erased element, the walk's remembered event per usage key, and (for
// starting a window near the caller) the descents of the stream.
class StreamWatch {
  public:
    StreamWatch(EventList& events, bool nearStarts) : list(events), near(nearStarts) {
        if (!near) return;
        for (Iter a = list.begin(); a != list.end(); ++a) {
            Iter b = std::next(a);
            if (b != list.end() && a->time > b->time) tops.insert(a->time);
        }
    }

    // While followed, a position on an element that gets erased moves to the element after
    // it and its flag (if any) is set.
    void follow(Iter* position, bool* erased) { followed.push_back(Slot{position, erased}); }
    void unfollow(Iter* position) {
        for (std::vector<Slot>::iterator s = followed.begin(); s != followed.end(); ++s) {
            if (s->position == position) {
                followed.erase(s);
                return;
            }
        }
    }

    // A remembered event that gets erased is forgotten; one that gets another time keeps
    // its place with the new time.
    SeenTable* remembered = nullptr;
    // The table of a window's walk, kept from walk to walk.
    SeenTable scratch;

    Iter erase(Iter x) {
        if (near) index.removed(x);
        Iter after = std::next(x);
        for (Slot& s : followed) {
            if (*s.position == x) {
                *s.position = after;
                if (s.erased) *s.erased = true;
            }
        }
        if (remembered) {
            const UsageId key = keyOf(*x);
            const Seen* r = remembered->find(key);
            if (r && r->at == x) remembered->erase(key);
        }
        if (near) {
            detach(x);
            if (x != list.begin() && after != list.end()) link(std::prev(x), after);
        }
        return list.erase(x);
    }

    Iter insert(Iter before, const Event& e) {
        Iter x = list.insert(before, e);
        if (near) {
            if (x != list.begin() && before != list.end()) unlink(std::prev(x), before);
            attach(x);
            index.added(list, x);
        }
        return x;
    }

    // A change of time leaves the element out of the second index until it settles (is
    // inserted again, or stays where it is: settle).
    void retime(Iter x, int32_t time) {
        if (near) {
            index.removed(x);
            detach(x);
        }
        x->time = time;
        if (near) attach(x);
        if (remembered) {
            Seen* r = remembered->find(keyOf(*x));
            if (r && r->at == x) r->time = time;
        }
    }
    void settle(Iter x) {
        if (near) index.added(list, x);
    }

    // Whether rule finds nothing to act on in the window (fromTime, span), known without
    // walking it; false whenever that cannot be told.
    bool quietWindow(Iter hint, long fromTime, long span, SecondIndex::Rule rule) {
        if (span == 0 || !startsNear(fromTime)) return false;
        // Windows are asked about near the walk's own second: the index lets go of the
        // seconds well behind this one (one asked about again is built again).
        index.trim(static_cast<int64_t>(fromTime) - 2);
        return index.quiet(list, hint, fromTime, static_cast<int64_t>(fromTime) + span, rule);
    }
    // A walk over the window may have changed counts in place.
    void walked(long fromTime, int64_t last) {
        if (near) index.forget(fromTime, last);
    }

    // Whether a walk over the window from fromTime may start near the caller.
    bool startsNear(long fromTime) const {
        return near && fromTime != 0 && (tops.empty() || *tops.rbegin() < fromTime);
    }

  private:
    struct Slot {
        Iter* position;
        bool* erased;
    };

    void link(Iter a, Iter b) {
        if (a->time > b->time) tops.insert(a->time);
    }
    void unlink(Iter a, Iter b) {
        if (a->time <= b->time) return;
        std::multiset<int32_t>::iterator top = tops.find(a->time);
        if (top != tops.end()) tops.erase(top);
    }
    // The pairs x forms with its neighbours, before x leaves or after it arrives.
    void detach(Iter x) {
        if (x != list.begin()) unlink(std::prev(x), x);
        if (std::next(x) != list.end()) unlink(x, std::next(x));
    }
    void attach(Iter x) {
        if (x != list.begin()) link(std::prev(x), x);
        if (std::next(x) != list.end()) link(x, std::next(x));
    }

    EventList& list;
    bool near;
    std::multiset<int32_t> tops;
    std::vector<Slot> followed;
    SecondIndex index;
};

// Erases the element at position through the watch (when there is one); position moves to
// the element after it, and other too if it stood on the erased element.
void eraseAt(EventList& events, Iter& position, Iter& other, StreamWatch* watch) {
    const bool same = other == position;
    position = watch ? watch->erase(position) : events.erase(position);
    if (same) other = position;
}

// Where the walk over the window (fromTime, span) starts.
Iter windowStart(EventList& events, Iter hint, long fromTime, StreamWatch* watch) {
    if (!watch || !watch->startsNear(fromTime)) return events.begin();
    while (hint != events.begin() && std::prev(hint)->time >= fromTime) --hint;
    return hint;
}

// The last second of the window (fromTime, span); 64 bits, as it may pass the 32-bit range.
int64_t windowEnd(const EventList& events, long fromTime, long span) {
    const int64_t start = fromTime != 0 ? fromTime : events.front().time;
    return start + (span != 0 ? span : DaySeconds);
}

// Whether the times of the events from it up to the first after last never go down. In such
// a window only events of the second being walked can meet in a walk's table, so an
// unwatched walk empties its table at each new second and the table stays small.
bool ascending(Iter it, const EventList& events, int64_t last) {
    for (int64_t previous = INT64_MIN; it != events.end() && it->time <= last; ++it) {
        if (it->time < previous) return false;
        previous = it->time;
    }
    return true;
}

bool inOutCandidate(const Event& e) { return SecondIndex::inOutCandidate(e); }
bool joinCandidate(const Event& e) { return SecondIndex::joinCandidate(e); }

void removeInOutWalk(const LoggerUnit* log, EventList& events, Iter& position, long fromTime, long span,
                     StreamWatch* watch) {
    if (log)
        log->debug(3, "Removing IN and OUT when at the same second");
    if (events.empty()) return;
    if (watch && watch->quietWindow(position, fromTime, span, SecondIndex::IN_OUT)) return;
    const int64_t last = windowEnd(events, fromTime, span);
    SeenTable own;
    SeenTable& latest = watch ? watch->scratch : own;
    latest.clear();
    Iter it = windowStart(events, position, fromTime, watch);
    const bool bySecond = !watch && ascending(it, events, last);
    int64_t second = INT64_MIN;
    while (it != events.end() && it->time <= last) {
        if (it->time < fromTime || !inOutCandidate(*it)) {
            ++it;
            continue;
        }
        if (bySecond && it->time != second) {
            latest.clear();
            second = it->time;
        }
        const UsageId key = keyOf(*it);
        const Seen* found = latest.find(key);
        if (found && found->time == it->time) {
            Iter prev = found->at;
            if (prev->type == CHANGE && prev->used < 0 && it->type == CHANGE &&
                it->used > 0) {
                // A check-in and a checkout in one second cancel as far as they match.
                const int32_t amount = static_cast<int32_t>(
                    std::min(-static_cast<int64_t>(prev->used), static_cast<int64_t>(it->used)));
                prev->used = add32(prev->used, amount);
                it->used = add32(it->used, -amount);
                if (it->used == 0) eraseAt(events, it, position, watch);
                if (prev->used == 0) {
                    Iter earlier = events.end();
                    for (Iter r = prev; r != events.begin();) {
                        --r;
                        if (r->time < prev->time) break;
                        if (keyOf(*r) == key) {
                            earlier = r;
                            break;
                        }
                    }
                    eraseAt(events, prev, position, watch);
                    if (earlier != events.end())
                        latest[key] = Seen{earlier, earlier->time};
                    else
                        latest.erase(key);
                }
                continue;  // the element now at it is examined again
            }
        }
        latest[key] = Seen{it, it->time};
        ++it;
    }
    if (watch) watch->walked(fromTime, last);
}

void joinSameWalk(const LoggerUnit* log, EventList& events, Iter& position, long fromTime, long span,
                  StreamWatch* watch) {
    if (log)
        log->debug(
            3,
            "Joining OUT events at the same second, and IN events at the same second (and ZERO)");
    if (events.empty()) return;
    if (watch && watch->quietWindow(position, fromTime, span, SecondIndex::JOIN)) return;
    const int64_t last = windowEnd(events, fromTime, span);
    SeenTable own;
    SeenTable& latest = watch ? watch->scratch : own;
    latest.clear();
    Iter it = windowStart(events, position, fromTime, watch);
    const bool bySecond = !watch && ascending(it, events, last);
    int64_t second = INT64_MIN;
    while (it != events.end() && it->time <= last) {
        if (it->time < fromTime || !joinCandidate(*it)) {
            ++it;
            continue;
        }
        if (bySecond && it->time != second) {
            latest.clear();
            second = it->time;
        }
        const UsageId key = keyOf(*it);
        const Seen* found = latest.find(key);
        if (found && found->time == it->time) {
            Event& prev = *found->at;
            if (prev.type == it->type) {
                if (prev.type == ZERO) {
                    prev.zeroCount += it->zeroCount;
                    eraseAt(events, it, position, watch);
                    continue;
                }
                if ((prev.used > 0 && it->used > 0) || (prev.used < 0 && it->used < 0)) {
                    prev.used = add32(prev.used, it->used);
                    eraseAt(events, it, position, watch);
                    continue;
                }
            }
        }
        latest[key] = Seen{it, it->time};
        ++it;
    }
    if (watch) watch->walked(fromTime, last);
}

// Moves the event at position to its place by time (see ZeroRules::floatEvent). With a watch,
// *moved (when given) follows the moved event and *movedGone tells whether the rules run
// afterwards erased it.
void floatWalk(const LoggerUnit* log, EventList& events, Iter& position, StreamWatch* watch, Iter* moved,
               bool* movedGone) {
    if (log)
        log->debug(3, "Floating event to correct location in the stream");
    DebugDump::debugEvent(log, "Event to float", *position);
    if (movedGone) *movedGone = false;

    Iter after = std::next(position);
    const bool forward = after != events.end() && after->time <= position->time;
    const Event copy = *position;
    if (forward) {
        Iter r = watch ? watch->erase(position) : events.erase(position);
        while (r != events.end() && r->time < copy.time) ++r;
        position = watch ? watch->insert(r, copy) : events.insert(r, copy);
        if (moved) *moved = position;
        return;
    }
    if (position == events.begin()) {
        if (watch) watch->settle(position);
        if (moved) *moved = position;
        return;
    }

    Iter r = std::prev(position);
    if (watch)
        watch->erase(position);
    else
        events.erase(position);
    while (r->time > copy.time && r != events.begin()) --r;
    if (r == events.begin() && r->time > copy.time) {
        position = watch ? watch->insert(r, copy) : events.insert(r, copy);
        if (moved) *moved = position;
        return;
    }
    Iter at = std::next(r);
    position = watch ? watch->insert(at, copy) : events.insert(at, copy);
    Iter self = position;
    while (position != events.begin() && std::prev(position)->time >= copy.time) --position;

    bool selfGone = false;
    if (watch) watch->follow(&self, &selfGone);
    removeInOutWalk(log, events, position, copy.time, 2, watch);
    joinSameWalk(log, events, position, copy.time, 2, watch);
    if (watch) watch->unfollow(&self);
    if (moved) *moved = self;
    if (movedGone) *movedGone = selfGone;
}

}  // namespace

void ZeroRules::correctZeroDuration(ProductState& state, EventList& events) {
    const std::string& product = state.name;
    if (settings.countZeroMode == CountZeroMode::COUNT_ALL) {
        countZeroEvents(state, events);
        DebugDump::debugEventStream(journal.log, "countZeroEvents", product, events);
    }
    EventList::iterator position = events.begin();
    removeInOut(events, position, 0, 0);
    DebugDump::debugEventStream(journal.log, "Removed IN-OUT", product, events);
    joinSame(events, position, 0, 0);
    DebugDump::debugEventStream(journal.log, "Joined same", product, events);
    if (settings.countZeroMode != CountZeroMode::LEAVE) {
        countZeroAsOne(state, events);
        DebugDump::debugEventStream(journal.log, "Count zero as one", product, events);
    }
}

void ZeroRules::removeInOut(EventList& events, EventList::iterator& position, long fromTime,
                            long span) {
    removeInOutWalk(journal.log, events, position, fromTime, span, nullptr);
}

void ZeroRules::joinSame(EventList& events, EventList::iterator& position, long fromTime,
                         long span) {
    joinSameWalk(journal.log, events, position, fromTime, span, nullptr);
}

void ZeroRules::countZeroEvents(ProductState& state, EventList& events) {
    const LoggerUnit* log = journal.log;
    const std::string& product = state.name;
    if (log) log->debug(3, "Counting zero-duration usage events");
    EventList::iterator position = events.begin();
    joinSame(events, position, 0, 0);
    DebugDump::debugEventStream(journal.log, "Joined same", product, events);

    EventMap& candidates = state.zeroCandidates;
    struct Last {
        const Event* event;
        int32_t time;
    };
    KeyTable<Last> latest;
    for (const Event& cur : events) {
        if (cur.feature.empty() || cur.user.empty()) continue;
        Last& last = latest[keyOf(cur)];
        const Event* prev = last.event;
        if (prev && last.time == cur.time && prev->type == CHANGE && prev->used > 0 &&
            cur.type == CHANGE && cur.used < 0) {
            DebugDump::debugEvent(journal.log, "PREV", *prev);
            DebugDump::debugEvent(journal.log, "CUR", cur);
            const std::string zeroKey = cur.zeroKey();
            EventMap::iterator entry = candidates.find(zeroKey);
            if (entry == candidates.end())
                entry = candidates.insert(std::make_pair(zeroKey, cur)).first;
            const int64_t amount =
                std::min(static_cast<int64_t>(prev->used), -static_cast<int64_t>(cur.used));
            entry->second.zeroCount += static_cast<uint32_t>(amount);
        }
        last = Last{&cur, cur.time};
    }
}

void ZeroRules::countZeroAsOne(ProductState& cache, EventList& events) {
    if (journal.log)
        journal.log->debug(
            3, "Counting usage events of less than 1 second duration (0 seconds) as 1 second");
    ZeroIndex zeroIndex;
    if (settings.countZeroMode == CountZeroMode::COUNT_ALL) indexZeroCandidates(cache.zeroCandidates, zeroIndex);

    StreamWatch watch(events, !walkWindowsFromStart);
    SeenTable latest;
    watch.remembered = &latest;
    Iter it = events.begin();
    bool itGone = false;
    watch.follow(&it, &itGone);

    while (it != events.end()) {
        if (it->feature.empty() || it->user.empty()) {
            ++it;
            continue;
        }
        const UsageId key = keyOf(*it);
        bool fresh = false;  // the walk stands on an element it has not examined yet
        for (;;) {
            const Seen* found = latest.find(key);
            if (!found || found->time != it->time) break;
            Iter prev = found->at;
            if (!(prev->type == CHANGE && prev->used > 0 && it->type == CHANGE && it->used < 0))
                break;
            const int32_t t = it->time;
            const int64_t giveBack = -static_cast<int64_t>(it->used);
            const int32_t amount =
                static_cast<int32_t>(std::min(static_cast<int64_t>(prev->used), giveBack));

            if (prev->used >= giveBack) {
                // The check-in moves one second later.
                if (t == std::numeric_limits<int32_t>::max()) break;
                Iter noted = it != events.begin() ? std::prev(it) : events.end();
                bool notedGone = false;
                if (noted != events.end()) watch.follow(&noted, &notedGone);
                watch.retime(it, t + 1);
                Iter moving = it;
                Iter moved;
                bool movedGone = false;
                floatWalk(journal.log, events, moving, &watch, &moved, &movedGone);
                if (noted == events.end())
                    it = events.begin();
                else
                    it = notedGone ? noted : std::next(noted);
                watch.unfollow(&noted);
                bool onCheckIn = !movedGone && it == moved;
                if (!movedGone) watch.follow(&moved, &movedGone);
                itGone = false;
                removeInOutWalk(journal.log, events, it, static_cast<long>(t) + 1, 2, &watch);
                joinSameWalk(journal.log, events, it, static_cast<long>(t) + 1, 2, &watch);
                watch.unfollow(&moved);
                if (movedGone || itGone) onCheckIn = false;
                fresh = !onCheckIn;
            } else {
                // The checkout moves one second earlier; the key's remembered event follows it.
                if (prev->time == std::numeric_limits<int32_t>::min()) break;
                watch.retime(prev, prev->time - 1);
                itGone = false;
                Iter moved;
                bool movedGone = false;
                floatWalk(journal.log, events, prev, &watch, &moved, &movedGone);
                if (!movedGone) latest[key] = Seen{moved, moved->time};
                fresh = itGone;
            }
            if (settings.countZeroMode == CountZeroMode::COUNT_ALL) {
                EventMap::iterator entry = zeroEntry(cache.zeroCandidates, zeroIndex, t, key);
                // The same-second rules may have merged pairs since they were counted, so
                // more can be taken off than was counted: the count stops at 0.
                if (entry != cache.zeroCandidates.end())
                    entry->second.zeroCount -=
                        std::min(entry->second.zeroCount, static_cast<uint32_t>(amount));
            }
            if (fresh || it == events.end() || keyOf(*it) != key) break;
        }
        if (fresh) continue;
        if (it == events.end()) break;
        if (it->feature.empty() || it->user.empty()) continue;
        latest[keyOf(*it)] = Seen{it, it->time};
        ++it;
    }
    watch.unfollow(&it);
    watch.remembered = nullptr;

    // The ZERO records go in at the time of their check-in before any shift.
    Iter hint = events.begin();
    for (const auto& entry : cache.zeroCandidates) {
        Event zero = entry.second;
        zero.type = ZERO;
        zero.used = 0;
        zero.queued = 0;
        TempStore::insertEvent(events, zero, hint, true);
    }
}

void ZeroRules::floatEvent(EventList& events, EventList::iterator& position) {
    floatWalk(journal.log, events, position, nullptr, nullptr, nullptr);
}

void ZeroRules::removeEvent(EventList& events, EventList::iterator& position,
                            EventList::iterator& other) {
    eraseAt(events, position, other, nullptr);
}

}  // namespace Quelto
