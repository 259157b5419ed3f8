/*
 * Turns the cells worked out by UsageTable::compute into finished report rows. The two numbers in
 * a cell's key lead to its group and its period.
 */
#include "Utilities/Report/ReportRows.h"

#include <algorithm>
#include <tuple>

namespace Quelto {

std::vector<ReportRow> ReportRows::build(const UsageTable& table, const UsageTable::Result& r,
                                         const TimeGrid& grid, bool utc) {
    std::vector<ReportRow> rows;
    for (const auto& entry : r.cells) {
        const UsageTable::Group& g = r.groups[entry.first.first];
        const TimeGrid::Period& p = grid.periods[entry.first.second];
        const UsageTable::Cell& c = entry.second;
        ReportRow row;
        row.product = g.product;
        row.feature = g.feature;
        row.who = g.who;
        row.period = p.label;
        row.seconds = c.seconds;
        row.peak = c.peak;
        if (c.peak > 0) row.peakTime = TimeGrid::isoTime(c.peakTime, utc);
        // A period without counted time, such as a weekend under --weekdays mon-fri, gets 0
        // instead of a division by zero.
        row.average = p.counted > 0 ? double(c.seconds) / p.counted : 0;
        row.users = static_cast<int64_t>(c.users.size());
        row.issued = table.issued(g.product, g.feature, p.start, p.end);
        row.denials = c.denials;
        row.deniedUsers = static_cast<int64_t>(c.deniedUsers.size());
        rows.push_back(row);
    }
    // Labels written YYYY-MM-DD sort as text in time order, and placing the period before the user
    // or host keeps the rows of one period together.
    std::stable_sort(rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) {
        return std::tie(a.product, a.feature, a.period, a.who) <
               std::tie(b.product, b.feature, b.period, b.who);
    });
    return rows;
}

}  // namespace Quelto
