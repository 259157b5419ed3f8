// nesk-report: licence use, peaks and denials of a nesk archive over a period.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "Utilities/Report/HtmlPage.h"
#include "Utilities/Report/ReportFormats.h"
#include "Utilities/Report/ReportOptions.h"
#include "Utilities/Report/ReportReader.h"
#include "Utilities/Report/ReportRows.h"
#include "Utilities/Report/UsageTable.h"
#include "uplot_assets.h"

using namespace Quelto;

// Returns 0 for a report without warnings, 1 for one written despite reader warnings, 2 when the
// archive, standard output or the HTML file fails; when parsing ends the run, its own status is
// returned.
int main(int argc, char** argv) {
    ReportOptions options;
    std::string message;
    bool exitNow = false;
    int status = options.parse(argc, argv, message, exitNow);
    if (exitNow) {
        (status == 0 ? std::cout : std::cerr) << message;
        return status;
    }
    struct stat st;
    // stat() follows symbolic links, so a link to a directory passes too.
    if (::stat((options.archive + "/tessalin").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::cerr << "nesk-report: " << options.archive
                  << " is not an archive directory (it holds no tessalin/ directory)\n";
        return 2;
    }
    UsageTable table(options.features);
    ReportReader reader(options, table);
    reader.read();
    for (const std::string& w : reader.warnings()) std::cerr << "nesk-report: warning: " << w << '\n';

    // Must come after read(): the grid takes the reader's dataEnd(), and compute() needs the
    // filled table.
    TimeGrid grid = TimeGrid::calendar(options, options.by, reader.dataEnd());
    std::vector<ReportRow> rows =
        ReportRows::build(table, table.compute(grid, options.per), grid, options.utc);
    if (options.format == ReportOptions::CSV)
        ReportFormats::csv(std::cout, rows, options.per);
    else if (options.format == ReportOptions::JSON)
        ReportFormats::json(std::cout, rows, options.per);
    else
        ReportFormats::table(std::cout, rows, options.per);
    // Flushing first makes a failed write, such as to a full disk, show in the stream state tested
    // next; otherwise it could surface only at exit, after the status was chosen.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "nesk-report: cannot write the report to standard output\n";
        return 2;
    }
    if (!options.html.empty()) {
        HtmlPage page(options, table, reader);
        // The explicit sizes set the string lengths, so the assets need no terminating zero.
        std::string text = page.render(std::string(reinterpret_cast<const char*>(uplotScript), uplotScriptSize),
                                       std::string(reinterpret_cast<const char*>(uplotStyle), uplotStyleSize));
        std::ofstream out(options.html, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing writes out what is still buffered, so the one test below covers open, write and
        // close failures.
        out.close();
        if (!out) {
            std::cerr << "nesk-report: cannot write " << options.html << ": "
                      << std::strerror(errno) << '\n';
            return 2;
        }
    }
    return reader.warnings().empty() ? 0 : 1;
}
