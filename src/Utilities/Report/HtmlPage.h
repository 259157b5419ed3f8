// HtmlPage: the report as one self-contained HTML page: a summary per feature, charts of
// concurrent use over time per feature with the licences issued, daily peaks, an
// hour-by-weekday heat map of use, the top users, denials per day, and the report's rows.
// The chart library's script and style are passed in and inlined, and the figures travel
// as JSON inside the page, so the page needs nothing but itself to be viewed. Names from
// the archive reach the page only as JSON data that the script puts in as text.
//
// The page's script notes every error and console error it meets in the element
// #page-errors and, when it has drawn everything, sets data-rendered="yes" and
// data-charts (the number of charts) on <body>; tests read these.
#ifndef QUELTO_HTMLPAGE_H
#define QUELTO_HTMLPAGE_H

#include <string>

#include "Utilities/Report/ReportOptions.h"
#include "Utilities/Report/ReportReader.h"
#include "Utilities/Report/UsageTable.h"

namespace Quelto {

class HtmlPage {
  public:
    HtmlPage(const ReportOptions& options, const UsageTable& table, const ReportReader& reader)
        : options(options), table(table), reader(reader) {}

    // The figures the page shows, as JSON text.
    std::string data() const;
    std::string render(const std::string& chartScript, const std::string& chartStyle) const;

  private:
    const ReportOptions& options;
    const UsageTable& table;
    const ReportReader& reader;
};

}  // namespace Quelto

#endif
