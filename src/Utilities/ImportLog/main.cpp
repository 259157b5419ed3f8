// nesk-import-log: cuts license-server debug logs into the archive's debug-log slices (one
// file per product and GMT day below zaldor2/), or, with --follow, imports what a live log
// gained since the last run. Exit status: 0 done; 1 bad command line, configuration or
// follow state; 2 an input could not be read completely or held no datable line; 4 an
// archive file could not be written. When several apply, the highest.
#include <date/date.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Import/ArchiveLayout.h"
#include "Import/ImportLock.h"
#include "Import/ImportTarget.h"
#include "Import/LineReader.h"
#include "Import/ZoneOffsets.h"
#include "Utilities/ImportLog/FollowState.h"
#include "Utilities/ImportLog/LogDateTracker.h"
#include "Utilities/ImportLog/LogImporter.h"

using namespace Quelto;

namespace {

// Statuses are combined with std::max, not as bits: an input failure together with a write failure
// gives 4, not 6.
const int ExitUsage = 1, ExitInput = 2, ExitWrite = 4;
const int LockWaitSeconds = 600;

// Turns "2022-08-01" into 19205, the number of days since 1970-01-01, not seconds. `day` is left
// alone when the result is false.
bool parseIsoDay(const std::string& text, int64_t& day) {
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The length check turns down "2022-8-1", which sscanf alone would take. `tail` is converted
    // only if something follows the day, which makes the count 4 instead of 3.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        return false;
    date::year_month_day ymd{date::year{static_cast<int>(y)}, date::month{m}, date::day{d}};
    // ok() rejects days the calendar does not have, such as 2022-02-30.
    if (!ymd.ok() || y < 1970 || y > 2037) return false;
    day = date::sys_days{ymd}.time_since_epoch().count();
    return true;
}

void report(const std::string& name, const LogImporter::Stats& s) {
    std::cerr << name << ": " << s.lines << " lines; " << s.dated << " into " << s.days.size()
              << (s.days.size() == 1 ? " day" : " days");
    // The set is ordered, so its two ends are the earliest and latest day; on an empty set they
    // must not be read. Entries are midnights in seconds while dayText takes a day number:
    // 1659312000 / 86400 = 19205.
    if (!s.days.empty())
        std::cerr << " (" << LogDateTracker::dayText(*s.days.begin() / 86400) << " to "
                  << LogDateTracker::dayText(*s.days.rbegin() / 86400) << " GMT)";
    std::cerr << ", " << s.added << " new in the archive; skipped: " << s.undated
              << " before the first date, " << s.untimed << " without a clock time, " << s.longLines
              << " too long, " << s.outOfRange << " out of range";
    if (s.unterminated) std::cerr << "; an unfinished last line left for later";
    std::cerr << std::endl;
    for (const std::string& m : s.messages) std::cerr << name << ": " << m << std::endl;
}

}  // namespace

// Everything that can be checked on the command line is checked before the lock is taken, and the
// lock is taken before a follow state or a log is read. After that, a log that cannot be opened
// only raises the status and the next one is tried, whereas an unusable follow state ends the
// program at once.
int main(int argc, char** argv) {
    CLI::App app{
        "Cuts license-server debug logs (plain, gzip, or - for standard input) into the "
        "archive's debug-log slices: one file per product and GMT day below zaldor2/."};
    app.set_version_flag("--version", std::string("nesk-import-log ") + NESK_VERSION);
    ImportTarget target;
    std::string startDate, followFile;
    std::vector<std::string> logs;
    target.addOptions(app, "Product the log belongs to",
                      "Time zone of the log's clock (IANA name, e.g. Europe/Madrid)");
    app.add_option("--start-date", startDate, "Date of the lines before the first dated line")
        ->type_name("YYYY-MM-DD");
    app.add_option("--follow", followFile,
                   "Import only what the log gained since the last run recorded in STATEFILE")
        ->type_name("STATEFILE");
    app.add_option("LOG", logs, "Debug logs to import ('-' for standard input)")->required();
    int parsed = 0;
    // False means the program has to end here, with the status left in `parsed`.
    if (!ImportTarget::parse(app, argc, argv, ExitUsage, parsed)) return parsed;

    std::string why;
    if (!target.resolve(why)) {
        std::cerr << "nesk-import-log: " << why << std::endl;
        return ExitUsage;
    }
    ArchiveLayout layout(target.archive);
    const ZoneOffsets& zone = target.zone;
    const std::string& product = target.product;
    const std::string& zoneName = target.zoneName;
    int64_t startDay = 0;
    if (!startDate.empty() && !parseIsoDay(startDate, startDay)) {
        std::cerr << "nesk-import-log: --start-date \"" << startDate
                  << "\" is not a date YYYY-MM-DD between 1970 and 2037" << std::endl;
        return ExitUsage;
    }
    const bool follow = !followFile.empty();
    // The state file records a single offset in a single log, and going on from it needs an input
    // that can be sought.
    if (follow && (logs.size() != 1 || logs[0] == "-")) {
        std::cerr << "nesk-import-log: --follow takes exactly one log file (not standard input)"
                  << std::endl;
        return ExitUsage;
    }
    // A second "-" would find the stream already at its end.
    if (std::count(logs.begin(), logs.end(), std::string("-")) > 1) {
        std::cerr << "nesk-import-log: standard input can be read only once" << std::endl;
        return ExitUsage;
    }

    // Held across all logs and the saving of the follow state, since merging reads a day's file
    // and then replaces it: two runs doing so together could lose each other's lines.
    ImportLock lock(layout.archiveDir());
    if (!lock.take(LockWaitSeconds, why)) {
        std::cerr << "nesk-import-log: " << why << std::endl;
        return ExitWrite;
    }

    int status = 0;
    // Reader, tracker and importer are new for each log, so a date found in one log never dates
    // lines of the next; --start-date applies to each log afresh.
    for (const std::string& path : logs) {
        const std::string name = path == "-" ? "standard input" : path;
        LineReader reader;
        if (!reader.open(path, why)) {
            std::cerr << "nesk-import-log: " << why << std::endl;
            status = std::max(status, ExitInput);
            continue;
        }
        LogDateTracker tracker(zone);
        // Comes before the follow state is restored below, so that the saved clock is applied
        // last.
        if (!startDate.empty()) tracker.setStartDay(startDay);
        FollowState state, now;
        if (follow) {
            bool had = state.load(followFile, why);
            // False with an empty `why` means there is no earlier run to go on from, which is
            // normal the first time. With a text the state exists but is unusable, and carrying on
            // would overwrite it.
            if (!had && !why.empty()) {
                std::cerr << "nesk-import-log: " << why << "; remove it to start again"
                          << std::endl;
                return ExitUsage;
            }
            // The saved clock was reckoned in the old zone, and the part already read went to the
            // old product's slices; going on under another name or zone would split or misdate the
            // log.
            if (had && (state.product != product || state.zone != zoneName)) {
                std::cerr << "nesk-import-log: the follow state \"" << followFile
                          << "\" belongs to product \"" << state.product << "\" in zone "
                          << state.zone << std::endl;
                return ExitUsage;
            }
            // Identifies the open descriptor, not the path, so the saved identity is that of the
            // file really read even if the log is rotated during the run.
            if (!FollowState::identify(reader.fd(), now, why)) {
                std::cerr << "nesk-import-log: " << name << ": " << why << std::endl;
                return ExitInput;
            }
            if (reader.isGzip()) {
                std::cerr << "nesk-import-log: " << name << ": a compressed log cannot be followed"
                          << std::endl;
                return ExitUsage;
            }
            if (had) {
                // Restored for a rotated log too: its lines before the first stated date are then
                // dated by going on from the old log's clock.
                tracker.setState(state.clock);
                if (state.sameLog(reader.fd())) {
                    // The offset is the start of the last second read, so some lines come by
                    // again; the merge recognises them and they are not added twice.
                    if (!reader.seek(state.offset, why)) {
                        std::cerr << "nesk-import-log: " << why << std::endl;
                        return ExitInput;
                    }
                } else {
                    std::cerr << name << ": the log was rotated or truncated; reading it from "
                              << "the start" << std::endl;
                }
            }
        }
        LogImporter importer(layout, product);
        LogImporter::Stats stats;
        LogImporter::Resume resume;
        bool ok = importer.run(reader, tracker, stats, resume);
        // Printed after a failure as well, because lines read before an input error have been
        // imported.
        report(name, stats);
        if (importer.writeFailed) status = std::max(status, ExitWrite);
        if (importer.inputFailed) status = std::max(status, ExitInput);
        // An empty log is no error. When following, neither is a run that dated nothing while the
        // date is already known, for instance one that gained only lines without a clock time.
        if (stats.dated == 0 && (stats.lines > 0 || stats.unterminated > 0) &&
            (!follow || !tracker.state().known)) {
            std::cerr << name << ": error: no line could be dated (a log starts with lmgrd's "
                      << "\"started on ... (m/d/yyyy)\" line; --start-date dates the lines "
                      << "before it)" << std::endl;
            // A followed log may still get its date line, so there the message leaves the status
            // as it is.
            if (!follow) status = std::max(status, ExitInput);
        }
        // Saved only after the slices are written and only if all went well. Otherwise the old
        // state stays, the next run reads the same stretch again, and the merge adds just what is
        // lacking.
        if (follow && ok) {
            now.offset = resume.offset;
            now.clock = resume.state;
            now.product = product;
            now.zone = zoneName;
            if (!now.save(followFile, why)) {
                std::cerr << "nesk-import-log: " << why << std::endl;
                status = std::max(status, ExitWrite);
            }
        }
    }
    return status;
}
