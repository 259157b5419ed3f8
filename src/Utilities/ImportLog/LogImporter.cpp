/*
 * Reads a log line by line, dates each line and merges the dated ones into one slice file per day.
 * run collects lines in `pending` by day and hands a day to flush once the log is two days past
 * it, or at the end. Along the way it keeps a resume point, an offset together with the tracker's
 * state at that offset, so that a later run can continue from there.
 */
#include "Utilities/ImportLog/LogImporter.h"

#include <algorithm>
#include <utility>

#include "Import/AtomicFile.h"

namespace Quelto {

namespace {
const size_t MaxMessages = 20;

// After 20 messages one closing note is added; the size is then 21 and further texts are dropped.
void note(LogImporter::Stats& stats, const std::string& text) {
    if (stats.messages.size() < MaxMessages)
        stats.messages.push_back(text);
    else if (stats.messages.size() == MaxMessages)
        stats.messages.push_back("(further messages left out)");
}
}  // namespace

LogImporter::LogImporter(const ArchiveLayout& l, const std::string& p) : layout(l), product(p) {}

bool LogImporter::flush(int64_t day, int64_t end, Stats& stats) {
    auto it = pending.find(day);
    if (it == pending.end()) return true;
    // The day leaves `pending` before anything can fail, so the loops in run end even when a flush
    // does not succeed.
    std::vector<SliceLine> lines = std::move(it->second);
    pending.erase(it);

    std::string dir, why;
    if (!layout.makeDayDirectory("zaldor2", day, dir, why)) {
        note(stats, "error: " + why);
        return false;
    }
    const std::string name = ArchiveLayout::sliceName(product, day);
    std::string old;
    bool exists = false;
    // The new lines are merged into what the slice already holds. If it cannot be read or parsed,
    // flush gives up before writing, so the old file stays.
    if (!AtomicFile::read(dir + name, old, exists, why)) {
        note(stats, "error: existing slice left unchanged: " + why);
        return false;
    }
    SliceDay slice(day);
    if (exists && !slice.parse(old, why)) {
        note(stats, "error: existing slice \"" + dir + name + "\" left unchanged (" + why + ")");
        return false;
    }
    stats.added += slice.merge(std::move(lines), std::min(end, day + 86400));
    std::string text = slice.render(product);
    // A merge that changes nothing leaves the file untouched.
    if (exists && text == old) return true;
    if (!AtomicFile::write(dir, name, text, true, why)) {
        note(stats, "error: " + why);
        return false;
    }
    return true;
}

bool LogImporter::run(LineReader& in, LogDateTracker& tracker, Stats& stats, Resume& resume) {
    inputFailed = writeFailed = false;
    resume.offset = in.offset();
    resume.state = tracker.state();
    bool haveSecond = false;
    int64_t lastSecond = 0, maxInstant = 0;
    std::string line, warning;
    for (;;) {
        LineReader::Result r = in.next(line);
        if (r == LineReader::END) break;
        if (r == LineReader::ERROR) {
            note(stats, "error: " + in.errorText());
            inputFailed = true;
            break;
        }
        if (r == LineReader::UNTERMINATED) {
            ++stats.unterminated;
            break;
        }
        ++stats.lines;
        if (r == LineReader::LONG_LINE) {
            ++stats.longLines;
            continue;
        }
        // Taken before date moves the tracker on, because the resume point needs the state from
        // before its line.
        LogDateTracker::State before = tracker.state();
        int64_t instant = 0;
        int32_t tz = 0;
        // `continue` here goes on to the next log line; only a DATED line gets past the switch.
        switch (tracker.date(line, instant, tz, warning)) {
            case LogDateTracker::NO_TIME:
                ++stats.untimed;
                continue;
            case LogDateTracker::UNDATED:
                ++stats.undated;
                continue;
            case LogDateTracker::OUT_OF_RANGE:
                ++stats.outOfRange;
                continue;
            case LogDateTracker::DATED:
                break;
        }
        if (!warning.empty()) {
            ++stats.dateWarnings;
            note(stats,
                 "warning: line at byte " + std::to_string(in.lineOffset()) + ": " + warning);
        }
        // The resume point is the first line of the latest second, since more lines of that second
        // may still follow. With 10:00:00 at byte 0 and 10:00:01 at bytes 25 and 40, it is byte 25
        // with the state left by the line at byte 0.
        if (!haveSecond || instant != lastSecond) {
            haveSecond = true;
            lastSecond = instant;
            resume.offset = in.lineOffset();
            resume.state = before;
        }
        ++stats.dated;
        // The highest instant, not the last one, since a stated date can move the log back.
        maxInstant = std::max(maxInstant, instant);
        int64_t day = ArchiveLayout::dayStart(instant);
        stats.days.insert(day);
        pending[day].push_back(SliceLine{instant, tz, line});
        // Days the log has left two days behind are complete as far as this log goes.
        while (!pending.empty() && pending.begin()->first + 2 * 86400 <= day) {
            // A failure is remembered but does not stop the import; the other days are still
            // written.
            if (!flush(pending.begin()->first, maxInstant, stats)) writeFailed = true;
        }
    }
    if (!haveSecond) {
        // Nothing dated: the lines read need not be read again.
        resume.offset = in.offset();
        resume.state = tracker.state();
    }
    // Runs after a read error too, so lines dated before it are still merged.
    while (!pending.empty())
        if (!flush(pending.begin()->first, maxInstant, stats)) writeFailed = true;
    return !inputFailed && !writeFailed;
}

}  // namespace Quelto
