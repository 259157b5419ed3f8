// nesk-import-lmstat: turns "lmutil lmstat -a" outputs into poller snapshots (Type=flex)
// below tessalin/ of the archive, one file per product and poll; with --exec it runs the
// command itself. Exit status: 0 done; 1 bad command line or configuration; 2 an input
// could not be read or is not an lmstat output; 3 the license server was down (no snapshot
// written); 4 an archive file could not be written. When several apply, the highest.
#include <date/date.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Import/ArchiveLayout.h"
#include "Import/AtomicFile.h"
#include "Import/ImportTarget.h"
#include "Import/LineReader.h"
#include "Import/Snapshot.h"
#include "Import/ZoneOffsets.h"
#include "Utilities/ImportLmstat/CommandRunner.h"
#include "Utilities/ImportLmstat/LmstatParser.h"

using namespace Quelto;

namespace {

// The values must keep rising with severity, since main combines the results of several files with
// std::max.
const int ExitUsage = 1, ExitInput = 2, ExitDown = 3, ExitWrite = 4;
// The status line has whole minutes only; the poll is taken to have lasted this long.
const int64_t PollSeconds = 5;
const size_t MaxInput = 64 * 1024 * 1024;

// Counts seconds since 1970-01-01 as if the clock showed UTC; the zone is taken off separately.
// 2020-01-08 09:05 is day 18269, so 18269 * 86400 + 9 * 3600 + 5 * 60 = 1578474300.
int64_t localSeconds(int y, int m, int d, int h, int mi, int s) {
    date::sys_days day{date::year_month_day{date::year{y}, date::month{static_cast<unsigned>(m)},
                                            date::day{static_cast<unsigned>(d)}}};
    return static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + s;
}

int64_t toUtc(const ZoneOffsets& zone, int64_t local) {
    // The offset is in seconds and positive east of UTC: with 3600, 09:05 local becomes 08:05 UTC.
    return local - zone.resolve(local).earlier;
}

// ISO 8601 date and time, "YYYY-MM-DDThh:mm[:ss]" with an optional "Z" or "+hh:mm"; without
// a zone the time is read in `zone`.
bool parseIsoTime(const std::string& text, const ZoneOffsets& zone, int64_t& instant) {
    int y, mo, d, h, mi, s = 0, n = 0;
    char sep;
    // %n stores how many characters were read and is not counted in the result, hence 6 for seven
    // conversions. The rest of the text is examined from there.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &n) != 6 ||
        (sep != 'T' && sep != ' '))
        return false;
    size_t i = static_cast<size_t>(n);
    if (i < text.size() && text[i] == ':') {
        int m2 = 0;
        if (std::sscanf(text.c_str() + i, ":%2d%n", &s, &m2) != 1) return false;
        i += static_cast<size_t>(m2);
    }
    date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                             date::day{static_cast<unsigned>(d)}};
    // ok() refuses days the month does not have, such as February 30.
    if (!ymd.ok() || y < 1970 || y > 2037 || h > 23 || mi > 59 || s > 59) return false;
    int64_t local = localSeconds(y, mo, d, h, mi, s);
    std::string rest = text.substr(i);
    if (rest.empty()) {
        instant = toUtc(zone, local);
    } else if (rest == "Z") {
        instant = local;
    } else {
        int oh = 0, om = 0;
        char sign = rest[0];
        // Tries +05:30, then +0530, then +05. The size test limits the last form to two characters
        // after the sign, since "%2d" alone would also match the start of longer text.
        if ((sign != '+' && sign != '-') ||
            !(std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) == 2 ||
              std::sscanf(rest.c_str() + 1, "%2d%2d", &oh, &om) == 2 ||
              (rest.size() == 3 && std::sscanf(rest.c_str() + 1, "%2d", &oh) == 1)) ||
            oh > 14 || om > 59)
            return false;
        int offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
        // A zone ahead of UTC is subtracted: 09:05+01:00 is 08:05 UTC.
        instant = local - offset;
    }
    // The upper bound leaves room to add PollSeconds within signed 32-bit seconds. The lower one
    // catches offsets that reach before 1970: 1970-01-01T00:00+01:00 would be -3600.
    return instant >= 0 && instant <= 2147483647LL - PollSeconds;
}

// Appends to text without clearing it, so the caller must pass an empty string. After a failure
// text may hold the part read so far.
bool readInput(const std::string& path, std::string& text, std::string& why) {
    LineReader reader;
    if (!reader.open(path, why)) return false;
    std::string line;
    for (;;) {
        LineReader::Result r = reader.next(line);
        if (r == LineReader::END) return true;
        if (r == LineReader::ERROR) {
            why = reader.errorText();
            return false;
        }
        if (r == LineReader::LONG_LINE) {
            why = "a line longer than " + std::to_string(LineReader::MaxLine) +
                  " bytes: not an lmstat output";
            return false;
        }
        text += line;
        text += '\n';
        // Tested after each line, so an endless input is given up early instead of filling memory.
        if (text.size() > MaxInput) {
            why = "more than " + std::to_string(MaxInput) + " bytes: not an lmstat output";
            return false;
        }
    }
}

std::string timeText(int64_t instant) {
    std::string s = ArchiveLayout::stamp(instant);
    // Cuts at fixed positions, so stamp must give eight characters of date, one separator and six
    // of time.
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" + s.substr(9, 2) +
           ":" + s.substr(11, 2) + ":" + s.substr(13, 2) + "Z";
}

// time has a meaning only when haveTime is set; otherwise the start comes from the output's status
// line or, with --exec, from the clock.
struct Options {
    std::string product;
    ZoneOffsets zone;
    bool haveTime = false;
    int64_t time = 0;
};

// Imports one output; returns the exit status it deserves.
int importOne(const std::string& name, const std::string& text, const ArchiveLayout& layout,
              const Options& o, int64_t start, int64_t end, bool startFromOutput) {
    LmstatParser::Result r = LmstatParser::parse(text);
    if (r.status == LmstatParser::NOT_LMSTAT) {
        std::cerr << name << ": error: not an lmstat -a output (no status or \"Users of\" line)"
                  << std::endl;
        return ExitInput;
    }
    if (r.status == LmstatParser::DOWN) {
        std::cerr << name << ": the license server was down, no snapshot written (\"" << r.downLine
                  << "\")" << std::endl;
        return ExitDown;
    }
    // The start and end passed in are ignored in this case and replaced by the output's own time.
    if (startFromOutput) {
        if (!r.haveTime) {
            std::cerr << name << ": error: no readable \"Flexible License Manager status on\" "
                      << "line; give --time" << std::endl;
            return ExitInput;
        }
        start = toUtc(o.zone, localSeconds(r.year, r.month, r.day, r.hour, r.minute, r.second));
        end = start + PollSeconds;
    }
    Snapshot snap;
    snap.product = o.product;
    // A server name the format cannot hold is blanked; it does not stop the import.
    snap.server = Snapshot::validField(r.server) ? r.server : "";
    snap.start = start;
    snap.end = end;
    // Uses the offset in force at the time of the poll, so summer and winter snapshots can differ;
    // 3600 s is stored as 60.
    snap.tzMinutes = o.zone.offsetAt(start) / 60;
    long badNames = 0, used = 0, queued = 0;
    for (const Snapshot::Feature& f : r.features) {
        if (Snapshot::validField(f.name) && Snapshot::validField(f.version) &&
            Snapshot::validField(f.vendor))
            snap.features.push_back(f);
        else
            ++badNames;
    }
    std::map<std::string, long> usedPerFeature;
    for (const Snapshot::Use& u : r.uses) {
        if (!(Snapshot::validField(u.feature) && Snapshot::validField(u.version) &&
              Snapshot::validField(u.vendor) && Snapshot::validField(u.user) &&
              Snapshot::validField(u.host)) ||
            u.user.empty()) {
            ++badNames;
            continue;
        }
        snap.uses.push_back(u);
        used += u.used;
        queued += u.queued;
        // Sums the uses that were kept, so one skipped above shows up as a difference in the notes
        // at the end.
        usedPerFeature[u.feature] += u.used;
    }
    std::string dir, why;
    const std::string file = ArchiveLayout::snapshotName(o.product, start);
    // The directory comes first because it fills dir for the write; when it fails, || skips the
    // write and why holds the reason.
    if (!layout.makeDayDirectory("tessalin", start, dir, why) ||
        !AtomicFile::write(dir, file, snap.render(), true, why)) {
        std::cerr << name << ": error: " << why << std::endl;
        return ExitWrite;
    }
    std::cerr << name << ": " << dir << file << " at " << timeText(start) << ": "
              << snap.features.size() << " features, " << snap.uses.size() << " usage lines ("
              << used << " licenses in use, " << queued << " queued); skipped: " << r.reservations
              << " reservation lines, " << badNames
              << " lines with names the snapshot format cannot hold" << std::endl;
    for (const auto& stated : r.statedInUse) {
        // Looks with count first, as operator[] would add an entry for a feature without users.
        long found = usedPerFeature.count(stated.first) ? usedPerFeature[stated.first] : 0;
        // A difference is only noted. If 5 are stated and the user lines add up to 3, the snapshot
        // has still been written and the result is 0.
        if (found != stated.second)
            std::cerr << name << ": note: " << stated.first << " states " << stated.second
                      << " licenses in use, its user lines " << found << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Turns \"lmutil lmstat -a\" outputs (files, or standard input) into poller snapshots "
        "below tessalin/ of the archive."};
    app.set_version_flag("--version", std::string("nesk-import-lmstat ") + NESK_VERSION);
    ImportTarget target;
    // Inside main this string hides the function timeText above.
    std::string timeText, command;
    int timeout = 120;
    std::vector<std::string> files;
    target.addOptions(app, "Product the server belongs to",
                      "Time zone of lmstat's clock (IANA name)");
    auto* timeOpt =
        app.add_option("--time", timeText, "Time of the poll instead of the output's status line")
            ->type_name("ISO8601");
    auto* execOpt = app.add_option("--exec", command,
                                   "Run this command (split at blanks, no shell) and import its "
                                   "output with the current time")
                        ->type_name("COMMAND");
    app.add_option("--timeout", timeout, "Seconds the --exec command may run (default 120)")
        ->check(CLI::Range(1, 3600));
    auto* filesOpt =
        app.add_option("FILE", files, "lmstat -a outputs ('-' or none: standard input)");
    // With --exec the text comes from the command and the time from the clock, which leaves no
    // place for a FILE or --time.
    execOpt->excludes(filesOpt);
    execOpt->excludes(timeOpt);
    int parsed = 0;
    if (!ImportTarget::parse(app, argc, argv, ExitUsage, parsed)) return parsed;
    std::string why;
    if (!target.resolve(why)) {
        std::cerr << "nesk-import-lmstat: " << why << std::endl;
        return ExitUsage;
    }
    ArchiveLayout layout(target.archive);
    Options o;
    o.product = target.product;
    o.zone = target.zone;
    // Comes after o.zone is set, because a time without a zone is read in it.
    if (!timeText.empty()) {
        if (!parseIsoTime(timeText, o.zone, o.time)) {
            std::cerr << "nesk-import-lmstat: --time \"" << timeText
                      << "\" is not a date and time YYYY-MM-DDThh:mm[:ss][Z|+hh:mm]" << std::endl;
            return ExitUsage;
        }
        o.haveTime = true;
    }
    // With --exec the list stays empty; otherwise a bare call reads standard input.
    if (files.empty() && command.empty()) files.push_back("-");
    // One time for several files would give them all the same product and start, and so the same
    // snapshot name.
    if (o.haveTime && files.size() > 1) {
        std::cerr << "nesk-import-lmstat: --time gives one time; import one file at a time"
                  << std::endl;
        return ExitUsage;
    }
    if (std::count(files.begin(), files.end(), std::string("-")) > 1) {
        std::cerr << "nesk-import-lmstat: standard input can be read only once" << std::endl;
        return ExitUsage;
    }

    int status = 0;
    if (!command.empty()) {
        using namespace std::chrono;
        // Read before the command starts, with end read after it returns, so the snapshot spans
        // the whole poll.
        int64_t start = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        std::string output;
        int exitStatus = 0;
        if (!CommandRunner::run(command, timeout, output, exitStatus, why)) {
            std::cerr << "nesk-import-lmstat: " << why << std::endl;
            return ExitInput;
        }
        int64_t end = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        // The system clock may be set back while the command runs; max keeps end from falling
        // before start. The final false makes these times win over the status line in the output.
        return importOne("command output", output, layout, o, start, std::max(end, start), false);
    }
    // A snapshot is never merged with anything, so no import lock is needed: each file is
    // written whole under its own name.
    for (const std::string& path : files) {
        const std::string name = path == "-" ? "standard input" : path;
        // Declared inside the loop because readInput appends.
        std::string text;
        if (!readInput(path, text, why)) {
            std::cerr << name << ": error: " << why << std::endl;
            // A file that cannot be read does not stop the ones after it; the highest status is
            // kept.
            status = std::max(status, ExitInput);
            continue;
        }
        // Without --time, o.time is still 0 here, and !o.haveTime tells importOne to use the
        // status line.
        status = std::max(
            status, importOne(name, text, layout, o, o.time, o.time + PollSeconds, !o.haveTime));
    }
    return status;
}
