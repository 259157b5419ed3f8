/*
 * Keeps a running license count per feature along a walk over an event stream, and uses its past
 * values to time check-ins and checkouts that must be guessed. After begin has seeded the counts,
 * change leaves a mark for each change; endLostUse and placeMissingOut search those marks for
 * counts above the issued number, put an event where the excess demands it and adjust the marks
 * after it. Steps number the walk, so pollStartStep parts the marks of the running poll from older
 * ones. pollEnded must come after the poll's endLostUse calls, as it drops the marks they search.
 */
#include "Utilities/Morvanteer3/IssuedLimit.h"

#include <algorithm>
#include <iterator>

#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

namespace {

// Equal exactly when the feature keys "feature;vendor" are equal texts.
UsageId featureId(const Event& e) { return UsageId::of(e.feature, e.vendor, Name(), Name()); }

}  // namespace

void IssuedLimit::clear() {
    index.clear();
    features.clear();
    step = 0;
    pollStartStep = 0;
}

void IssuedLimit::begin(const WorkingStates& working) {
    clear();
    for (const WorkingState& entry : working) {
        const Event& s = entry.state;
        if (s.used == 0 && s.issued == 0) continue;
        Feature& f = feature(s);
        if (s.issued != 0) f.issued = s.issued;
        f.count += s.used;
    }
    // The base is taken after the loop because several entries may add to one feature.
    for (Feature& f : features) {
        f.base = f.count;
        f.peak = f.count;
    }
}

// The poll start takes a step of its own, so no mark's step equals pollStartStep.
void IssuedLimit::pollStarted() { pollStartStep = ++step; }

void IssuedLimit::change(const Event& e, EventList::iterator at, int64_t delta) {
    ++step;
    if (delta == 0 && e.issued == 0) return;
    Feature& f = feature(e);
    // The new number also applies to marks already kept, as they store none of their own.
    if (e.issued != 0) f.issued = e.issued;
    if (delta == 0) return;
    f.count += delta;
    f.marks.push_back(Mark{e.time, step, at, f.count});
    f.peak = std::max(f.peak, f.count);
}

int32_t IssuedLimit::endLostUse(const Event& s, EventList& events) {
    Feature* f = find(s);
    if (!f || s.used <= 0) return s.used;
    std::vector<Mark>& marks = f->marks;
    const int64_t issued = f->issued;
    int64_t left = s.used;
    // lower leaves peak as it is, so peak may be too high: that costs a scan but misses no excess.
    if (issued != 0 && f->peak > issued) {
        // Only what happened after the use's last evidence can tell when it ended.
        auto first = std::upper_bound(marks.begin(), marks.end(), s.time,
                                      [](int32_t t, const Mark& m) { return t < m.time; });
        for (std::size_t i = first - marks.begin(); i < marks.size() && left > 0; ++i) {
            const Mark& m = marks[i];
            if (m.step > pollStartStep) break;
            const int64_t excess = m.count - issued;
            if (excess <= 0) continue;
            const int64_t back = std::min(excess, left);
            Event in = s;
            in.type = CHANGE;
            in.time = m.time;
            in.timeZone = m.at->timeZone;
            in.used = static_cast<int32_t>(-back);
            in.queued = 0;
            events.insert(m.at, in);
            // The check-in stands before m.at, so mark i falls too. With 3 issued and a count of
            // 4, a lost use of 2 gives back 1 here and 1 at the poll's start.
            lower(*f, i, back);
            left -= back;
        }
    }
    if (left > 0) {
        // The rest is given back at the poll's start, before every mark the poll made.
        std::size_t from = marks.size();
        while (from > 0 && marks[from - 1].step > pollStartStep) --from;
        lower(*f, from, left);
    }
    return static_cast<int32_t>(left);
}

void IssuedLimit::pollEnded() {
    for (Feature& f : features) {
        std::vector<Mark>& marks = f.marks;
        std::size_t keep = 0;
        while (keep < marks.size() && marks[keep].step < pollStartStep) ++keep;
        if (keep == 0) continue;
        // The last dropped count becomes the base, which placeMissingOut starts from when no mark
        // precedes the checkout.
        f.base = marks[keep - 1].count;
        marks.erase(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(keep));
        f.peak = f.base;
        for (const Mark& m : marks) f.peak = std::max(f.peak, m.count);
    }
}

EventList::iterator IssuedLimit::placeMissingOut(EventList::iterator out, EventList::iterator in,
                                                 EventList& events, bool& moved) {
    moved = false;
    if (out == events.end() || in == events.end() || out->used <= 0 || out->time >= in->time)
        return out;
    Feature* f = find(*out);
    if (!f || f->issued == 0) return out;
    const int64_t n = out->used;
    const int64_t issued = f->issued;
    if (f->peak + n <= issued) return out;
    std::vector<Mark>& marks = f->marks;
    // The marks of the use's second or earlier give the count it would start on.
    const std::size_t first =
        std::upper_bound(marks.begin(), marks.end(), out->time,
                         [](int32_t t, const Mark& m) { return t < m.time; }) -
        marks.begin();
    const int64_t startCount = first > 0 ? marks[first - 1].count : f->base;
    // The mark at which the last excess ends (marks.size(): it lasts up to the check-in).
    std::size_t ends = 0;
    // With 2 issued, n = 1, a start count of 1 and later counts 2, 1, 2, 1, the last excess is at
    // first + 2, so ends is first + 3.
    bool over = startCount + n > issued;
    if (over) ends = first;
    for (std::size_t i = first; i < marks.size(); ++i) {
        if (marks[i].count + n > issued) {
            over = true;
            ends = i + 1;
        }
    }
    if (!over) return out;

    Event later = *out;
    events.erase(out);
    moved = true;
    if (ends == marks.size()) {
        later.time = in->time;
        later.timeZone = in->timeZone;
        return events.insert(in, later);
    }
    const Mark& m = marks[ends];
    later.time = m.time;
    later.timeZone = m.at->timeZone;
    EventList::iterator placed = events.insert(std::next(m.at), later);
    // Later repairs must see this use in the marks it spans. f->count stays, since the use is over
    // once the walk passes `in`.
    for (std::size_t i = ends; i < marks.size(); ++i) {
        marks[i].count += n;
        f->peak = std::max(f->peak, marks[i].count);
    }
    return placed;
}

// Growth of features moves its elements, so the index holds positions, and a returned reference
// lasts only until the next new feature.
IssuedLimit::Feature& IssuedLimit::feature(const Event& e) {
    const UsageId id = featureId(e);
    if (const std::size_t* found = index.find(id)) return features[*found];
    features.emplace_back();
    index[id] = features.size() - 1;
    return features.back();
}

IssuedLimit::Feature* IssuedLimit::find(const Event& e) {
    const std::size_t* found = index.find(featureId(e));
    return found ? &features[*found] : nullptr;
}

void IssuedLimit::lower(Feature& f, std::size_t from, int64_t n) {
    for (std::size_t i = from; i < f.marks.size(); ++i) f.marks[i].count -= n;
    f.count -= n;
}

}  // namespace Quelto
