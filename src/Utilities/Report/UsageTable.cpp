/*
 * Collects uses, licence counts and denials while the archive is read, and then works out seconds,
 * peaks and distinct users per group and period. The reader calls back onUse and onFeature, and
 * denials come in through addDenial; all three store without regard to the wanted features.
 * compute() applies that filter, numbers the groups, and sweeps over the changes of each group in
 * time order against the segments of a TimeGrid. It can be run again with another grid or
 * grouping, as the collected data stays as it is.
 */
#include "Utilities/Report/UsageTable.h"

#include <algorithm>
#include <tuple>

namespace Quelto {

namespace {

// The zero byte keeps the two names apart, so "ab" with "c" differs from "a" with "bc"; compute()
// splits the key at it again.
std::string featureKey(std::string_view product, std::string_view feature) {
    std::string k(product);
    k += '\0';
    k += feature;
    return k;
}

}  // namespace

UsageTable::UsageTable(const std::vector<std::string>& wantedFeatures)
    : reader(*this), features(wantedFeatures.begin(), wantedFeatures.end()) {}

// An empty set means that no features were asked for, and then all of them count.
bool UsageTable::wanted(const std::string& feature) const {
    return features.empty() || features.count(feature) != 0;
}

uint32_t UsageTable::userId(const std::string& user) const {
    // Numbers users from 0 in the order they are first met. For a known user, emplace leaves the
    // old entry and returns its number.
    return userIds.emplace(user, static_cast<uint32_t>(userIds.size())).first->second;
}

// Stores a stretch of time in which a key held a constant count. Two licences from 100 to 200 and
// again from 200 to 300 become one use from 100 to 300, which keeps repeated status records from
// filling the memory.
void UsageTable::onUse(uint32_t key, int64_t start, int64_t end, int64_t used, int64_t) {
    // The reader keeps times and counts within 32 bits (finish() may end a state later).
    if (used <= 0 || start < INT32_MIN || end > INT32_MAX) return;
    // The vector grows only as far as the highest key with a stored use, so it can be shorter than
    // the reader's key count; compute() checks for that.
    if (uses.size() <= key) uses.resize(key + 1);
    std::vector<Use>& u = uses[key];
    // Consecutive records that repeat a count make one use.
    if (!u.empty() && u.back().end == start && u.back().used == used)
        u.back().end = end;
    else
        u.push_back(Use{static_cast<int32_t>(start), static_cast<int32_t>(end),
                        static_cast<int32_t>(used)});
}

// Keeps each count with its time, as issued() needs the history. The unnamed string is left out of
// the key, so counts that differ only in it share one list.
void UsageTable::onFeature(std::string_view product, std::string_view, std::string_view feature,
                           int64_t time, int64_t count) {
    licences[featureKey(product, feature)].emplace_back(time, count);
}

void UsageTable::addDenial(const DenialRecord& d) {
    denials.push_back(Denial{d.time, d.product, d.feature, d.user, d.host});
}

// Gives the largest count known to apply in [start, end), or -1 for a feature without any. With 10
// recorded at 50 and 25 at 150, the range 100 to 200 gives 25, 100 to 140 gives 10 from the record
// before it, and 0 to 40 gives 10 from the first record after it.
int64_t UsageTable::issued(const std::string& product, const std::string& feature,
                           int64_t start, int64_t end) const {
    auto found = licences.find(featureKey(product, feature));
    if (found == licences.end()) return -1;
    int64_t best = -1, lastBefore = -1, lastBeforeTime = INT64_MIN, firstAfter = -1,
            firstAfterTime = INT64_MAX;
    for (const auto& r : found->second) {
        if (r.first >= start && r.first < end) best = std::max(best, r.second);
        // With equal times the record read later wins here, while the search for the first one
        // after the range keeps the earlier read.
        if (r.first < start && r.first >= lastBeforeTime) {
            lastBeforeTime = r.first;
            lastBefore = r.second;
        }
        if (r.first >= end && r.first < firstAfterTime) {
            firstAfterTime = r.first;
            firstAfter = r.second;
        }
    }
    // The count in force at the start competes with those inside the range, so a reduction during
    // the period still reports the higher number.
    best = std::max(best, lastBefore);
    return best >= 0 ? best : firstAfter;
}

UsageTable::Result UsageTable::compute(const TimeGrid& grid, ReportOptions::Per per) const {
    Result result;
    std::map<std::tuple<std::string, std::string, std::string>, uint32_t> groupIds;
    // Returns a provisional group number in order of first appearance, or -1 for a feature not
    // wanted. Per feature, the name stays empty, so all users and hosts fall into one group.
    auto groupOf = [&](const std::string& product, const std::string& feature,
                       const std::string& user, const std::string& host) -> int64_t {
        if (!wanted(feature)) return -1;
        const std::string& who = per == ReportOptions::USER ? user
                                 : per == ReportOptions::HOST ? host
                                                              : std::string();
        auto k = std::make_tuple(product, feature, per == ReportOptions::FEATURE ? "" : who);
        auto found = groupIds.emplace(k, static_cast<uint32_t>(groupIds.size()));
        return found.first->second;
    };
    // Groups first, so that their numbers follow the sorted order.
    std::vector<int64_t> keyGroup(reader.keyCount(), -1);
    for (uint32_t k = 0; k < reader.keyCount(); ++k) {
        const UsageReader::Key& key = reader.key(k);
        // Keys without a stored use keep -1 and make no group, so they cause no empty rows.
        if (k < uses.size() && !uses[k].empty())
            keyGroup[k] = groupOf(key.product, key.feature, key.user, key.host);
    }
    // Runs parallel to denials: entry i is the group of denial i.
    std::vector<int64_t> denialGroup;
    for (const Denial& d : denials) denialGroup.push_back(groupOf(d.product, d.feature, d.user, d.host));
    // Called for its effect of making the group, so a licensed feature that nobody used still
    // appears in a report per feature.
    if (per == ReportOptions::FEATURE)
        for (const auto& l : licences) {
            std::size_t zero = l.first.find('\0');
            groupOf(l.first.substr(0, zero), l.first.substr(zero + 1), "", "");
        }
    // Renumber in sorted order.
    std::vector<uint32_t> order(groupIds.size());
    result.groups.resize(groupIds.size());
    uint32_t rank = 0;
    // The map runs in sorted order while its values hold the order of arrival. If "b" came first
    // and "a" second, order becomes {1, 0}.
    for (const auto& g : groupIds) {
        order[g.second] = rank;
        result.groups[rank++] = Group{std::get<0>(g.first), std::get<1>(g.first), std::get<2>(g.first)};
    }
    auto cell = [&](uint32_t group, uint32_t period) -> Cell& {
        return result.cells[std::make_pair(group, period)];
    };
    // Makes a cell for each period, so a report per feature shows idle periods as zeros. Per user
    // or host, a cell arises only from a use or a denial.
    if (per == ReportOptions::FEATURE)
        for (uint32_t g = 0; g < result.groups.size(); ++g)
            for (uint32_t p = 0; p < grid.periods.size(); ++p) cell(g, p);

    // Changes of the licences held, per group; distinct users per cell.
    // A change packs its time (high half) and the change of the count (low half), both
    // shifted to be unsigned, so that sorting the numbers sorts by time.
    auto pack = [](int32_t time, int32_t delta) {
        // Flipping the sign bit makes unsigned order match signed order: time -1 becomes
        // 0x7fffffff and time 0 becomes 0x80000000.
        return (uint64_t(uint32_t(time) ^ 0x80000000u) << 32) | (uint32_t(delta) ^ 0x80000000u);
    };
    auto timeOf = [](uint64_t c) { return int64_t(int32_t(uint32_t(c >> 32) ^ 0x80000000u)); };
    auto deltaOf = [](uint64_t c) { return int64_t(int32_t(uint32_t(c) ^ 0x80000000u)); };
    std::vector<std::vector<uint64_t>> changes(result.groups.size());
    {
        // Counts two changes per use beforehand, so each vector is allocated once at its final
        // size.
        std::vector<std::size_t> sizes(changes.size(), 0);
        for (uint32_t k = 0; k < keyGroup.size(); ++k)
            if (keyGroup[k] >= 0) sizes[order[keyGroup[k]]] += 2 * uses[k].size();
        for (std::size_t g = 0; g < changes.size(); ++g) changes[g].reserve(sizes[g]);
    }
    for (uint32_t k = 0; k < keyGroup.size(); ++k) {
        if (keyGroup[k] < 0) continue;
        uint32_t g = order[keyGroup[k]];
        uint32_t user = userId(reader.key(k).user);
        // A key's uses follow each other, so mostly they meet the period of the one before.
        uint32_t lastPeriod = UINT32_MAX;
        std::size_t from = 0;
        for (const Use& u : uses[k]) {
            changes[g].push_back(pack(u.start, u.used));
            changes[g].push_back(pack(u.end, -u.used));
            // The last index found serves as lower bound for the next use, which holds as long as
            // a key's uses come in time order.
            from = grid.firstSegmentAfter(u.start, from);
            for (std::size_t s = from;
                 s < grid.segments.size() && grid.segments[s].start < u.end; ++s) {
                // Saves most repeated entries of a user in a cell; those left over are removed at
                // the end.
                if (grid.segments[s].period == lastPeriod) continue;
                lastPeriod = grid.segments[s].period;
                cell(g, lastPeriod).users.push_back(user);
            }
        }
    }
    for (uint32_t g = 0; g < changes.size(); ++g) {
        auto& c = changes[g];
        if (c.empty()) continue;
        std::sort(c.begin(), c.end());
        int64_t level = 0;
        Cell* x = nullptr;
        uint32_t xPeriod = UINT32_MAX;
        std::size_t from = 0;
        for (std::size_t i = 0; i < c.size();) {
            int64_t t = timeOf(c[i]);
            // Sums all changes of one instant before using the level. If one user returns a
            // licence at 100 and another takes one at 100, the level stays the same and no false
            // peak arises.
            for (; i < c.size() && timeOf(c[i]) == t; ++i) level += deltaOf(c[i]);
            // Nothing is held until the next change, or there is none; after the last change the
            // level is back at 0, since each use adds and takes away the same count.
            if (level <= 0 || i == c.size()) continue;
            int64_t next = timeOf(c[i]);
            from = grid.firstSegmentAfter(t, from);
            for (std::size_t s = from; s < grid.segments.size() && grid.segments[s].start < next;
                 ++s) {
                const TimeGrid::Segment& seg = grid.segments[s];
                // Cuts the stretch to the segment: 2 licences from 07:00 to 09:30 with counting
                // from 08:00 leave 5400 seconds, which add 10800.
                int64_t a = std::max(t, seg.start), b = std::min(next, seg.end);
                // Looks the cell up only when the period changes, as neighbouring segments often
                // share one.
                if (seg.period != xPeriod) {
                    x = &cell(g, seg.period);
                    xPeriod = seg.period;
                }
                x->seconds += level * (b - a);
                // A strict comparison keeps the earliest time of the peak. For a use that began
                // before the counted time, that is the start of the segment.
                if (level > x->peak) {
                    x->peak = level;
                    x->peakTime = a;
                }
            }
        }
    }
    for (std::size_t i = 0; i < denials.size(); ++i) {
        if (denialGroup[i] < 0) continue;
        int period = grid.periodAt(denials[i].time);
        // A denial outside the counted hours or days is left out, just as use is there.
        if (period < 0) continue;
        Cell& x = cell(order[denialGroup[i]], static_cast<uint32_t>(period));
        ++x.denials;
        x.deniedUsers.push_back(userId(denials[i].user));
    }
    // After sorting and removing repeats, the size of each list is the number of distinct users,
    // which is what the rows report.
    for (auto& c : result.cells)
        for (std::vector<uint32_t>* v : {&c.second.users, &c.second.deniedUsers}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
    return result;
}

}  // namespace Quelto
