#include "Utilities/Report/UsageTable.h"

#include <algorithm>
#include <tuple>

namespace Quelto {

namespace {

std::string featureKey(std::string_view product, std::string_view feature) {
    std::string k(product);
    k += '\0';
    k += feature;
    return k;
}

}  // namespace

UsageTable::UsageTable(const std::vector<std::string>& wantedFeatures)
    : reader(*this), features(wantedFeatures.begin(), wantedFeatures.end()) {}

bool UsageTable::wanted(const std::string& feature) const {
    return features.empty() || features.count(feature) != 0;
}

uint32_t UsageTable::userId(const std::string& user) const {
    return userIds.emplace(user, static_cast<uint32_t>(userIds.size())).first->second;
}

void UsageTable::onUse(uint32_t key, int64_t start, int64_t end, int64_t used, int64_t) {
    if (used <= 0) return;
    if (uses.size() <= key) uses.resize(key + 1);
    std::vector<Use>& u = uses[key];
    // Consecutive records that repeat a count make one use.
    if (!u.empty() && u.back().end == start && u.back().used == used)
        u.back().end = end;
    else
        u.push_back(Use{start, end, used});
}

void UsageTable::onFeature(std::string_view product, std::string_view, std::string_view feature,
                           int64_t time, int64_t count) {
    licences[featureKey(product, feature)].emplace_back(time, count);
}

void UsageTable::addDenial(const DenialRecord& d) {
    denials.push_back(Denial{d.time, d.product, d.feature, d.user, d.host});
}

int64_t UsageTable::issued(const std::string& product, const std::string& feature,
                           int64_t start, int64_t end) const {
    auto found = licences.find(featureKey(product, feature));
    if (found == licences.end()) return -1;
    int64_t best = -1, lastBefore = -1, lastBeforeTime = INT64_MIN, firstAfter = -1,
            firstAfterTime = INT64_MAX;
    for (const auto& r : found->second) {
        if (r.first >= start && r.first < end) best = std::max(best, r.second);
        if (r.first < start && r.first >= lastBeforeTime) {
            lastBeforeTime = r.first;
            lastBefore = r.second;
        }
        if (r.first >= end && r.first < firstAfterTime) {
            firstAfterTime = r.first;
            firstAfter = r.second;
        }
    }
    best = std::max(best, lastBefore);
    return best >= 0 ? best : firstAfter;
}

UsageTable::Result UsageTable::compute(const TimeGrid& grid, ReportOptions::Per per) const {
    Result result;
    std::map<std::tuple<std::string, std::string, std::string>, uint32_t> groupIds;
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
        if (k < uses.size() && !uses[k].empty())
            keyGroup[k] = groupOf(key.product, key.feature, key.user, key.host);
    }
    std::vector<int64_t> denialGroup;
    for (const Denial& d : denials) denialGroup.push_back(groupOf(d.product, d.feature, d.user, d.host));
    if (per == ReportOptions::FEATURE)
        for (const auto& l : licences) {
            std::size_t zero = l.first.find('\0');
            groupOf(l.first.substr(0, zero), l.first.substr(zero + 1), "", "");
        }
    // Renumber in sorted order.
    std::vector<uint32_t> order(groupIds.size());
    result.groups.resize(groupIds.size());
    uint32_t rank = 0;
    for (const auto& g : groupIds) {
        order[g.second] = rank;
        result.groups[rank++] = Group{std::get<0>(g.first), std::get<1>(g.first), std::get<2>(g.first)};
    }
    auto cell = [&](uint32_t group, uint32_t period) -> Cell& {
        return result.cells[std::make_pair(group, period)];
    };
    if (per == ReportOptions::FEATURE)
        for (uint32_t g = 0; g < result.groups.size(); ++g)
            for (uint32_t p = 0; p < grid.periods.size(); ++p) cell(g, p);

    // Changes of the licences held, per group; distinct users per cell.
    std::vector<std::vector<std::pair<int64_t, int64_t>>> changes(result.groups.size());
    for (uint32_t k = 0; k < keyGroup.size(); ++k) {
        if (keyGroup[k] < 0) continue;
        uint32_t g = order[keyGroup[k]];
        uint32_t user = userId(reader.key(k).user);
        for (const Use& u : uses[k]) {
            changes[g].emplace_back(u.start, u.used);
            changes[g].emplace_back(u.end, -u.used);
            for (std::size_t s = grid.firstSegmentAfter(u.start);
                 s < grid.segments.size() && grid.segments[s].start < u.end; ++s)
                cell(g, grid.segments[s].period).users.insert(user);
        }
    }
    for (uint32_t g = 0; g < changes.size(); ++g) {
        auto& c = changes[g];
        if (c.empty()) continue;
        std::sort(c.begin(), c.end());
        int64_t level = 0;
        for (std::size_t i = 0; i < c.size();) {
            int64_t t = c[i].first;
            for (; i < c.size() && c[i].first == t; ++i) level += c[i].second;
            if (level <= 0 || i == c.size()) continue;
            int64_t next = c[i].first;
            for (std::size_t s = grid.firstSegmentAfter(t);
                 s < grid.segments.size() && grid.segments[s].start < next; ++s) {
                const TimeGrid::Segment& seg = grid.segments[s];
                int64_t a = std::max(t, seg.start), b = std::min(next, seg.end);
                Cell& x = cell(g, seg.period);
                x.seconds += level * (b - a);
                if (level > x.peak) {
                    x.peak = level;
                    x.peakTime = a;
                }
            }
        }
    }
    for (std::size_t i = 0; i < denials.size(); ++i) {
        if (denialGroup[i] < 0) continue;
        int period = grid.periodAt(denials[i].time);
        if (period < 0) continue;
        Cell& x = cell(order[denialGroup[i]], static_cast<uint32_t>(period));
        ++x.denials;
        x.deniedUsers.insert(userId(denials[i].user));
    }
    return result;
}

}  // namespace Quelto
