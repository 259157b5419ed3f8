/*
 * Feeds the archive's event and denial files for the asked period into the usage table. The
 * constructor turns the asked dates into a half-open time range; read() then settles the products,
 * goes through each one's files day by day, and closes the records once at the end. Trouble with a
 * file becomes a warning and reading goes on with the next. Both file readers share one line
 * reader, so its counts and error are taken right after each file.
 */
#include "Utilities/Report/ReportReader.h"

#include <algorithm>
#include <set>

#include "Archive/ArchivePaths.h"

namespace Quelto {

namespace {

const int64_t Day = 86400;
const std::size_t MaxWarnings = 50;

// Start of the GMT day holding t. The remainder of a negative number is negative in C++, so it is
// shifted first: -1 gives 86399 and the result -86400, not 0.
int64_t floorDay(int64_t t) { return t - ((t % Day) + Day) % Day; }

CivilDate nextDay(CivilDate d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    int last = d.month == 2 && leap ? 29 : days[d.month - 1];
    if (++d.day > last) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

}  // namespace

ReportReader::ReportReader(const ReportOptions& o, UsageTable& t)
    : options(o), table(t) {
    rangeStart = TimeGrid::dayStart(o.from, o.utc);
    // The end is the start of the day after --to and is itself excluded. It is found through the
    // calendar, since a local day can last 23 or 25 hours when the clocks change.
    rangeEnd = TimeGrid::dayStart(nextDay(o.to), o.utc);
    lastData = rangeStart;
}

// Keeps the first 50 warnings and then adds a single closing line, so the list holds at most 51
// however many files are damaged.
void ReportReader::warn(const std::string& text) {
    if (problems.size() < MaxWarnings)
        problems.push_back(text);
    else if (++suppressed == 1)
        problems.push_back("(further warnings left out)");
}

void ReportReader::read() {
    // Event files are read from two GMT days before the range to one day after it. At GMT+1,
    // 2003-01-07 starts at 23:00 GMT on the 6th, so reading starts with the file of the 4th.
    const int64_t firstDay = floorDay(rangeStart) - 2 * Day;
    // The end is exclusive, so one second is taken off; a range ending exactly at GMT midnight
    // would otherwise count one day too many.
    const int64_t lastDay = floorDay(rangeEnd - 1) + Day;
    if (options.products.empty()) {
        std::set<std::string> found;
        for (int64_t d = firstDay; d <= lastDay; d += Day)
            for (auto kind : {ArchivePaths::EVENTS, ArchivePaths::DENIALS})
                for (const std::string& p : ArchivePaths::productsOn(options.archive, kind, d))
                    found.insert(p);
        productList.assign(found.begin(), found.end());
    } else {
        // The set sorts the names and drops repeats, so a product given twice isn't read and
        // counted twice.
        std::set<std::string> asked(options.products.begin(), options.products.end());
        productList.assign(asked.begin(), asked.end());
    }
    int64_t latest = INT64_MIN;
    for (const std::string& p : productList) {
        unsigned long long before = files;
        for (int64_t d = firstDay; d <= lastDay; d += Day) {
            bool both = false;
            std::string path = ArchivePaths::existing(options.archive, ArchivePaths::EVENTS, p, d,
                                                      &both);
            if (path.empty()) continue;
            if (both) warn(path + ": a plain copy lies beside it and is not read");
            latest = std::max(latest, d + Day);
            readEvents(p, d);
        }
        // Denials are read only for the GMT days the range touches, without the extra days used
        // for events.
        for (int64_t d = floorDay(rangeStart); d <= floorDay(rangeEnd - 1); d += Day)
            readDenials(p, d);
        if (files == before) warn(p + ": no event archive or denial file in the period");
    }
    // Data reaches to the end of the newest event file's day over all products, but not past the
    // range. Denial files don't count here, and with no event file the end of the range is used.
    lastData = latest == INT64_MIN ? rangeEnd : std::min(latest, rangeEnd);
    table.records().finish(lastData);
}

void ReportReader::readEvents(const std::string& product, int64_t day) {
    std::string path = ArchivePaths::existing(options.archive, ArchivePaths::EVENTS, product, day);
    UsageReader& records = table.records();
    unsigned long long damaged = 0, foreign = 0;
    LineFileReader& reader = lines;
    bool ok = reader.read(path, [&](std::string_view line) {
        UsageReader::Outcome o = records.add(line, product);
        damaged += o == UsageReader::DAMAGED;
        foreign += o == UsageReader::FOREIGN;
    });
    // A file counts even if reading it broke off, so the product isn't also reported as having no
    // file.
    ++files;
    bytes += reader.bytesRead();
    if (!ok) warn(path + ": " + reader.error() + " (the lines before it were read)");
    damaged += reader.overlongLines();
    if (damaged) warn(path + ": " + std::to_string(damaged) + " damaged lines passed over");
    if (foreign) warn(path + ": " + std::to_string(foreign) + " records of another product");
}

void ReportReader::readDenials(const std::string& product, int64_t day) {
    std::string path = ArchivePaths::existing(options.archive, ArchivePaths::DENIALS, product, day);
    if (path.empty()) return;
    unsigned long long damaged = 0, foreign = 0;
    LineFileReader& reader = lines;
    DenialRecord d;
    bool ok = reader.read(path, [&](std::string_view line) {
        // The product is compared only after the line has parsed, so each line counts as damaged,
        // foreign or added, and never as two of these.
        if (!d.parse(line))
            ++damaged;
        else if (d.product != product)
            ++foreign;
        else
            table.addDenial(d);
    });
    ++files;
    bytes += reader.bytesRead();
    if (!ok) warn(path + ": " + reader.error() + " (the lines before it were read)");
    damaged += reader.overlongLines();
    if (damaged) warn(path + ": " + std::to_string(damaged) + " damaged lines passed over");
    if (foreign) warn(path + ": " + std::to_string(foreign) + " records of another product");
}

}  // namespace Quelto
