#include "Utilities/Morvanteer3/RunSummary.h"

namespace Quelto {

unsigned long RunSummary::files() const {
    unsigned long n = 0;
    for (const Day& d : days) n += d.pollerFiles + d.logFiles;
    return n;
}

std::string RunSummary::line(const Day& d) {
    return d.day + ": " + std::to_string(d.pollerFiles) + " poller file(s), " +
           std::to_string(d.logFiles) + " debug-log file(s), " + std::to_string(d.lines) +
           " line(s) read, " + std::to_string(d.products) + " product(s), " +
           std::to_string(d.records) + " record(s) written";
}

std::string RunSummary::text() const {
    if (days.empty()) return std::string();
    Day total;
    total.day = "total (" + std::to_string(days.size()) + " day(s))";
    std::string out;
    for (const Day& d : days) {
        out += line(d) + "\n";
        total.pollerFiles += d.pollerFiles;
        total.logFiles += d.logFiles;
        total.lines += d.lines;
        total.products += d.products;
        total.records += d.records;
    }
    return out + line(total) + "\n";
}

}  // namespace Quelto
