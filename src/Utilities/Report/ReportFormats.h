// ReportFormats: report rows as an aligned terminal table, CSV or JSON. Every format has
// the columns product, feature, period, then user or host with --per, then
// license_seconds, license_hours, peak, peak_time, average, users, issued, utilisation,
// peak_share, denials, denied_users. Unknown figures (issued not known, and the shares of
// it) are empty in CSV and the table and null in JSON. CSV quotes fields holding a comma,
// quote or line break; the table replaces control bytes in names with '?'.
#ifndef QUELTO_REPORTFORMATS_H
#define QUELTO_REPORTFORMATS_H

#include <ostream>
#include <string>
#include <vector>

#include "Utilities/Report/ReportOptions.h"
#include "Utilities/Report/ReportRows.h"

namespace Quelto {

class ReportFormats {
  public:
    static std::vector<std::string> header(ReportOptions::Per per);
    static void table(std::ostream& out, const std::vector<ReportRow>& rows, ReportOptions::Per per);
    static void csv(std::ostream& out, const std::vector<ReportRow>& rows, ReportOptions::Per per);
    static void json(std::ostream& out, const std::vector<ReportRow>& rows, ReportOptions::Per per);
    // The cells of a row as text, in header order ("" for unknown figures).
    static std::vector<std::string> cells(const ReportRow& row, ReportOptions::Per per);
};

}  // namespace Quelto

#endif
