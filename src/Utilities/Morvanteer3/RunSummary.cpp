/*
 * Collects line and file counts per product and turns the counts of the built days into report
 * text. A FileTally adds straight into the product map it was given, so that map has to outlive
 * it, while the summary holds copies of whole days. Totals are summed afresh on each call, so no
 * running total has to be kept in step with the days.
 */
#include "Utilities/Morvanteer3/RunSummary.h"

namespace Quelto {

namespace {

// A product name comes from the input: no control byte of it reaches a terminal or the log.
std::string printable(const std::string& name) {
    std::string out = name.empty() ? "(no product)" : name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and turn UTF-8 letters into "?".
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

}  // namespace

void RunSummary::FileTally::section(const std::string& product, unsigned long lines,
                                    unsigned long skipped) {
    // This return comes before the map lookup because operator[] would create an entry for a
    // product that had nothing read.
    if (!into || (lines == 0 && skipped == 0)) return;
    Product& p = (*into)[product];
    // The insert succeeds only for the first section of a product in this tally: sections of 10
    // and 5 lines add one file and 15 lines.
    if (seen.insert(product).second) ++p.files;
    p.lines += lines;
    p.skipped += skipped;
}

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

std::string RunSummary::line(const Day& d, const std::string& product, const Product& p) {
    return d.day + " " + printable(product) + ": " + std::to_string(p.files) + " file(s), " +
           std::to_string(p.lines) + " line(s) read, " + std::to_string(p.skipped) +
           " skipped, " + std::to_string(p.records) + " record(s) written";
}

std::string RunSummary::text() const {
    if (days.empty()) return std::string();
    Day total;
    total.day = "total (" + std::to_string(days.size()) + " day(s))";
    std::string out;
    for (const Day& d : days) {
        out += line(d) + "\n";
        for (const auto& entry : d.perProduct)
            out += "  " + line(d, entry.first, entry.second) + "\n";
        total.pollerFiles += d.pollerFiles;
        total.logFiles += d.logFiles;
        total.lines += d.lines;
        // A sum over days, not a count of distinct names: a product counted on two days adds two.
        total.products += d.products;
        total.records += d.records;
    }
    return out + line(total) + "\n";
}

}  // namespace Quelto
