/*
 * Tells whether a rule can leave a range of seconds alone, from a cache of event lists kept per
 * second. quiet builds a second that is not cached, and evaluate then settles the states of both
 * rules in one pass. Those states are reused until added or removed resets them, or the second is
 * dropped. Entries hold iterators into the stream, so removed has to run while the element still
 * exists and still has its old time.
 */
#include "Utilities/Morvanteer3/SecondIndex.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

namespace {

std::size_t hashOf(const Event& e) { return UsageId::Hash()(UsageId::of(e)); }

// Whether the rule acts when b follows a in one second with the same usage key.
bool acts(SecondIndex::Rule rule, const Event& a, const Event& b) {
    // Order matters: -1 followed by +2 acts, +2 followed by -1 does not.
    if (rule == SecondIndex::IN_OUT)
        return a.type == CHANGE && a.used < 0 && b.type == CHANGE && b.used > 0;
    if (a.type != b.type) return false;
    // Two ZERO records act whatever their counts; other pairs of one type need the same sign, so
    // +1 and +2 act, +1 and -1 do not.
    return a.type == ZERO || (a.used > 0 && b.used > 0) || (a.used < 0 && b.used < 0);
}

}  // namespace

bool SecondIndex::quiet(EventList& events, Iter hint, int64_t from, int64_t to, Rule rule) {
    const int64_t lowest = std::numeric_limits<int32_t>::min();
    const int64_t highest = std::numeric_limits<int32_t>::max();
    // The 64-bit counter can step past the highest 32-bit second and end the loop, and the clamped
    // bounds keep the cast below in range. An empty range counts as quiet.
    for (int64_t s = std::max(from, lowest); s <= std::min(to, highest); ++s) {
        const int32_t second = static_cast<int32_t>(s);
        std::unordered_map<int32_t, Second>::iterator found = seconds.find(second);
        Second& entry = found != seconds.end() ? found->second : build(events, hint, second);
        if (mayAct(entry, rule)) return false;
    }
    return true;
}

SecondIndex::Second& SecondIndex::build(EventList& events, Iter hint, int32_t second) {
    // In the ordered tail the second's events are consecutive: find the first of them.
    Iter p = hint;
    // The hint may lie inside the second or after it, so the walk back also passes events of equal
    // time; a hint before the second walks forward instead.
    if (p == events.end() || p->time >= second) {
        while (p != events.begin() && std::prev(p)->time >= second) --p;
    } else {
        while (p != events.end() && p->time < second) ++p;
    }
    // A second in which nothing carries a use is stored too, with an empty list, so asking again
    // does not search the stream again.
    Second& s = seconds[second];
    s.entries.clear();
    for (; p != events.end() && p->time == second; ++p)
        if (carriesUse(*p)) s.entries.push_back(Entry{hashOf(*p), p});
    return s;
}

bool SecondIndex::mayAct(Second& s, Rule rule) {
    if (s.state[rule] < 0) evaluate(s);
    return s.state[rule] == 1;
}

void SecondIndex::evaluate(Second& s) {
    // At least half of the slots stay free, so each probe ends at a match or a free slot, and a
    // power of two lets the mask wrap the index. Eight entries fit in 16 slots, nine need 32.
    std::size_t capacity = 16;
    while (capacity < 2 * s.entries.size()) capacity *= 2;
    slots.assign(capacity, Slot{0, nullptr, nullptr, nullptr});
    bool may[2] = {false, false};
    for (const Entry& entry : s.entries) {
        const Event& e = *entry.at;
        std::size_t i = entry.hash & (capacity - 1);
        while (slots[i].first && slots[i].hash != entry.hash) i = (i + 1) & (capacity - 1);
        Slot& slot = slots[i];
        if (!slot.first) {
            slot.hash = entry.hash;
            slot.first = &e;
        } else if (UsageId::of(e) != UsageId::of(*slot.first)) {
            // Two keys with one hash: their events may interleave, so nothing is promised.
            may[IN_OUT] = may[JOIN] = true;
            // Both rules already have their most cautious answer, so the remaining events cannot
            // change it.
            break;
        }
        if (inOutCandidate(e)) {
            // Each rule compares with the last event it looks at itself: in -1, a ZERO with count
            // 0, +1, the ZERO is no candidate here and the outer two still meet.
            if (slot.lastInOut && acts(IN_OUT, *slot.lastInOut, e)) may[IN_OUT] = true;
            slot.lastInOut = &e;
        }
        if (joinCandidate(e)) {
            if (slot.lastJoin && acts(JOIN, *slot.lastJoin, e)) may[JOIN] = true;
            slot.lastJoin = &e;
        }
    }
    s.state[IN_OUT] = may[IN_OUT] ? 1 : 0;
    s.state[JOIN] = may[JOIN] ? 1 : 0;
}

void SecondIndex::added(EventList& events, Iter x) {
    std::unordered_map<int32_t, Second>::iterator found = seconds.find(x->time);
    // A second that is not cached needs no upkeep: quiet will find x in the stream when it builds
    // it.
    if (found == seconds.end() || !carriesUse(*x)) return;
    Second& s = found->second;
    const bool atBegin = x == events.begin();
    const Iter after = std::next(x);
    const bool ordered = (atBegin || std::prev(x)->time <= x->time) &&
                         (after == events.end() || after->time >= x->time);
    const bool first = atBegin || std::prev(x)->time < x->time;
    const bool last = after == events.end() || after->time > x->time;
    // x can only be put at either end of the list. Between two neighbours of its own second its
    // place among the entries is not known, and an x standing alone does not fit a list that
    // already has entries. The second is then dropped, to be built again when asked about.
    if (!ordered || (!first && !last) || (first && last && !s.entries.empty())) {
        seconds.erase(found);
        return;
    }
    const Entry entry{hashOf(*x), x};
    if (first)
        s.entries.insert(s.entries.begin(), entry);
    else
        s.entries.push_back(entry);
    s.state[0] = s.state[1] = -1;
}

void SecondIndex::removed(Iter x) {
    std::unordered_map<int32_t, Second>::iterator found = seconds.find(x->time);
    if (found == seconds.end()) return;
    std::vector<Entry>& entries = found->second.entries;
    for (std::vector<Entry>::iterator e = entries.begin(); e != entries.end(); ++e) {
        // An event that carried no use has no entry, so nothing matches and the known states stay
        // valid.
        if (e->at == x) {
            entries.erase(e);
            found->second.state[0] = found->second.state[1] = -1;
            return;
        }
    }
}

void SecondIndex::forget(int64_t from, int64_t to) {
    const int64_t lowest = std::numeric_limits<int32_t>::min();
    const int64_t highest = std::numeric_limits<int32_t>::max();
    for (int64_t s = std::max(from, lowest); s <= std::min(to, highest); ++s)
        seconds.erase(static_cast<int32_t>(s));
}

void SecondIndex::trim(int64_t time) {
    if (seconds.size() < trimAt) return;
    for (std::unordered_map<int32_t, Second>::iterator s = seconds.begin(); s != seconds.end();) {
        if (s->first < time)
            s = seconds.erase(s);
        else
            ++s;
    }
    // The limit is set to twice what is left, so that a full pass does not follow on every call:
    // 900 seconds left give 1800, 300 left give 1024.
    trimAt = std::max<std::size_t>(1024, 2 * seconds.size());
}

}  // namespace Quelto
