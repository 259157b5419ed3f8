// ReportRows: the rows of a report, one per group and period, with every figure worked
// out (average over the counted seconds, licences issued, shares of them), ordered by
// product, feature, period and user or host. Writing them is ReportFormats' task.
#ifndef QUELTO_REPORTROWS_H
#define QUELTO_REPORTROWS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Utilities/Report/TimeGrid.h"
#include "Utilities/Report/UsageTable.h"

namespace Quelto {

struct ReportRow {
    std::string product, feature, period, who;
    int64_t seconds = 0;
    int64_t peak = 0;
    std::string peakTime;  // empty when peak is 0
    double average = 0;    // licences held on average over the counted time
    int64_t users = 0;
    int64_t issued = -1;   // -1 when not known
    int64_t denials = 0;
    int64_t deniedUsers = 0;

    double hours() const { return seconds / 3600.0; }
    bool knownIssued() const { return issued > 0; }
    double utilisation() const { return knownIssued() ? average / issued : 0; }
    double peakShare() const { return knownIssued() ? double(peak) / issued : 0; }
};

class ReportRows {
  public:
    static std::vector<ReportRow> build(const UsageTable& table, const UsageTable::Result& r,
                                        const TimeGrid& grid, bool utc);
};

}  // namespace Quelto

#endif
