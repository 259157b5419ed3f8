// UsageTable: the use, licence counts and denials read from an archive, and the report's
// figures computed from them over a TimeGrid. Event archive records are fed through
// records() (a UsageReader, so the reading is the archive's one reading), denials through
// addDenial(); finishing the reader closes the open uses. compute() can then be called for
// any grid and grouping, as often as needed.
//
// Per group (product and feature, and user or host with `per`) and period:
//   seconds  the integral over the counted time of the licences held (sum over use keys);
//   peak     the largest number held for at least a second of counted time, peakTime the
//            first second it was reached (-1 when peak is 0);
//   users    distinct users holding a licence in counted time;
//   denials  denial records in counted time, deniedUsers their distinct users.
// Only use keys holding licences count; waiting for licences is not use.
#ifndef QUELTO_USAGETABLE_H
#define QUELTO_USAGETABLE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Archive/DenialRecord.h"
#include "Archive/UsageReader.h"
#include "Utilities/Report/ReportOptions.h"
#include "Utilities/Report/TimeGrid.h"

namespace Quelto {

class UsageTable : public UsageReader::Listener {
  public:
    struct Group {
        std::string product, feature, who;
    };
    struct Cell {
        int64_t seconds = 0;
        int64_t peak = 0;
        int64_t peakTime = -1;
        std::vector<uint32_t> users;  // distinct, sorted
        int64_t denials = 0;
        std::vector<uint32_t> deniedUsers;  // distinct, sorted
    };
    struct Result {
        std::vector<Group> groups;                // sorted by product, feature, who
        std::map<std::pair<uint32_t, uint32_t>, Cell> cells;  // (group, period) -> figures
    };

    // `features` empty: every feature.
    explicit UsageTable(const std::vector<std::string>& features = {});

    UsageReader& records() { return reader; }
    void addDenial(const DenialRecord& d);

    // Figures over `grid`. With per FEATURE every known feature gets a cell in every
    // period; otherwise only groups with use or denials in a period do.
    Result compute(const TimeGrid& grid, ReportOptions::Per per) const;
    // Licences issued for the feature over [start, end): the largest count of a feature
    // record in it or of the last one before it; failing both, the count of the first one
    // after it (feature records come at midnights, so a period may start before the
    // first); -1 when not known.
    int64_t issued(const std::string& product, const std::string& feature, int64_t start,
                   int64_t end) const;

    void onUse(uint32_t key, int64_t start, int64_t end, int64_t used, int64_t queued) override;
    void onFeature(std::string_view product, std::string_view vendor, std::string_view feature,
                   int64_t time, int64_t issued) override;

  private:
    // Times are 32-bit in the archive; kept small, a year of uses stays in a few MB.
    struct Use {
        int32_t start, end, used;
    };
    struct Denial {
        int64_t time;
        std::string product, feature, user, host;
    };

    bool wanted(const std::string& feature) const;
    uint32_t userId(const std::string& user) const;

    UsageReader reader;
    std::set<std::string> features;
    std::vector<std::vector<Use>> uses;  // per use key, in time order
    // product '\0' feature -> (time, issued) in reading order
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> licences;
    std::vector<Denial> denials;
    mutable std::unordered_map<std::string, uint32_t> userIds;
};

}  // namespace Quelto

#endif
