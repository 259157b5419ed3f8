/*
 * Collects refused licence requests and writes them out grouped by product and GMT day. saveDenial
 * only queues; writeDay takes the whole queue, sorts it, cuts it into runs and hands each run to
 * writeFile, which formats it completely before opening the file. The set of opened names outlasts
 * the single day, so a later writeDay extends a file of this run instead of emptying it.
 */
#include "Utilities/Morvanteer3/DenialWriter.h"

#include <algorithm>
#include <memory>

#include "Exception/FileException.h"
#include "File/OutputFile.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

void DenialWriter::saveDenial(const DenialRecord& denial) {
    // Only the upper bound is checked here: denials from before the period's start are kept and go
    // to their own day's file.
    if (denial.time >= settings.periodEndGmt.getInternalTime()) return;
    pending.push_back(denial);
}

std::string DenialWriter::fileNameFor(const std::string& product, long t) const {
    // gmtDay cuts t to the start of its day, so all times of one day give one name: 1078617620
    // leads to DENIALS-20040307T000000Z-<product>.
    const long d = gmtDay(t);
    return DayBounds::dayDirectory(settings.archiveDir, "tessalin", DateTime(d)) + "DENIALS-" +
           DateTime(d).toString(true, true, false) + "-" + product +
           (settings.compress ? ".in.gz" : ".in");
}

void DenialWriter::writeDay() {
    std::vector<DenialRecord> day;
    // The queue is emptied before anything is written, so a second call writes nothing twice, and
    // denials whose file fails are not tried again.
    day.swap(pending);
    // Per product, in time order; denials of one time keep the order they were read in.
    std::stable_sort(day.begin(), day.end(), [](const DenialRecord& a, const DenialRecord& b) {
        return a.product != b.product ? a.product < b.product : a.time < b.time;
    });
    std::vector<DenialRecord>::const_iterator from = day.begin();
    while (from != day.end()) {
        std::vector<DenialRecord>::const_iterator to = from;
        const long d = gmtDay(static_cast<long>(from->time));
        // The sort has put equal products together with their times ascending, so one pass finds
        // each run. The first element always matches itself, so the outer loop always advances.
        while (to != day.end() && to->product == from->product &&
               gmtDay(static_cast<long>(to->time)) == d)
            ++to;
        // The product becomes part of the path, so it is checked before a name is built; a refused
        // one is logged once per run, not per denial.
        if (ProductState::isValidProduct(from->product))
            writeFile(from, to);
        else
            journal.error(12, StringTools::printable(from->product));
        from = to;
    }
}

void DenialWriter::writeFile(std::vector<DenialRecord>::const_iterator begin,
                             std::vector<DenialRecord>::const_iterator end) {
    const std::string name = fileNameFor(begin->product, static_cast<long>(begin->time));
    const long day = gmtDay(static_cast<long>(begin->time));
    std::string text;
    unsigned long lines = 0;
    for (std::vector<DenialRecord>::const_iterator d = begin; d != end; ++d) {
        std::string line;
        if (!d->format(line)) {
            if (journal.log)
                journal.log->debug(1, "Denial not written (a name holds ';' or a line break): %s",
                                   Param() << StringTools::printable(d->feature + " " + d->user));
            continue;
        }
        text += line;
        text += '\n';
        ++lines;
    }
    // Returning before the open keeps an existing file from being emptied when no record of the
    // run could be formatted.
    if (lines == 0) return;

    // The event archive files' rule: emptied on the run's first opening of a day being
    // built, so that a rerun replaces that day's denials; extended otherwise.
    std::unique_ptr<OutputFile> file =
        access.openDayFile(name, day, opened.find(name) == opened.end(),
                           settings.periodStartGmt.getInternalTime(),
                           settings.periodEndGmt.getInternalTime());
    if (!file) {
        journal.error(3, "Failed to open output file \"" + name + "\"");
        journal.markIncomplete();
        return;
    }
    // Noted once the open succeeds, even if the write then fails; after a failed open the next
    // attempt still counts as the first.
    opened.insert(name);
    try {
        // A false result is turned into an exception so that it takes the same cleanup path as a
        // failing commit.
        if (!file->write(text))
            throw FileException(FileException::FL_WRITE, name, __FILE__, __LINE__);
        file->commit();
        // Counted after the commit, so records() leaves out lines of a failed file.
        written += lines;
    } catch (...) {
        journal.error(3, "Failed to write to output file \"" + name + "\"");
        journal.markIncomplete();
        file->abandon();
    }
}

}  // namespace Quelto
