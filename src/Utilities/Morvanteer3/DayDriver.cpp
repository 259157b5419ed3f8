/*
 * Walks the build period day by day and turns each day's input files into archive records. run
 * hands each day to buildDay, which reads the files into the temporary store and then loads,
 * corrects and assembles one product after another. Product states stay in the driver between
 * days, so a day starts from what earlier days left. A selection works twice: file names are
 * sifted before reading, and the gate then decides per product, since one file can hold several.
 */
#include "Utilities/Morvanteer3/DayDriver.h"

#include <algorithm>
#include <set>
#include <vector>

#include "File/GzipWriter.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProcessingLog.h"
#include "Utilities/Morvanteer3/RunLocks.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

namespace {

// Clears the temporary store when the day ends, also when an exception leaves the day
// early, so that no temporary file outlives its day.
class DayCleanup {
  public:
    explicit DayCleanup(TempStore& store) : store(store) {}
    ~DayCleanup() { store.clear(); }

  private:
    // Not owned; the guard has to go out of scope before the store does.
    TempStore& store;
};

}  // namespace

DayDriver::DayDriver(const Settings& settings, FileSystem& files, Journal& journal,
                     ProcessingLog& processing)
    : settings(settings),
      journal(journal),
      processing(processing),
      access(files, journal),
      store(settings, access, journal),
      gate(store, denials),
      pollerReader(settings, access, journal, gate),
      denials(settings, access, journal),
      logReader(settings, bounds, access, journal, gate, &gate),
      writer(settings, access, journal),
      zeroRules(settings, journal),
      corrections(settings, journal, zeroRules),
      assembly(settings, journal, writer),
      zoneProbe(files),
      stopped(false) {
    // Both readers count into the one map, which buildDay clears before reading and hands over to
    // the day's summary entry at the end.
    pollerReader.countInto(&dayCounts);
    logReader.countInto(&dayCounts);
}

void DayDriver::select(const ProductSelection& chosenProducts, RunLocks* locks) {
    selection = chosenProducts;
    if (selection.everything() && !locks) {
        gate.restrict(nullptr);
        return;
    }
    // The filter keeps this and locks as plain pointers, so both must outlive its use by the gate.
    // A lock is asked for only after the selection has accepted the product.
    gate.restrict([this, locks](const std::string& product) {
        return selection.selects(product) && (!locks || locks->admit(product, journal));
    });
}

// Keeps the order of names, which is the reading order. A kept name is only a possible match; the
// gate settles what is inside the file.
std::vector<std::string> DayDriver::chosen(const std::vector<std::string>& names,
                                           bool poller) const {
    if (selection.everything()) return names;
    std::vector<std::string> kept;
    for (const std::string& name : names)
        if (selection.mayHold(name, poller)) kept.push_back(name);
    return kept;
}

// Goes backwards from the last name, because the last file that sets a zone decides which one
// stays current. With files a, b, c of which only a was read, and c setting no zone, the zone of b
// is taken. If no file sets one, the current zone stays as it is.
void DayDriver::followZone(const std::string& dir, const std::vector<std::string>& all,
                           const std::vector<std::string>& read) {
    // read is a subset of all, so equal sizes mean that nothing was passed over.
    if (all.size() == read.size()) return;
    const std::set<std::string> wasRead(read.begin(), read.end());
    for (auto name = all.rbegin(); name != all.rend(); ++name) {
        if (wasRead.count(*name) != 0) {
            // Its own reading left the zone current, if it set one.
            if (zoneProbe.setsZone(dir + *name)) return;
            // A file that was read but sets no zone decides nothing, so the search goes on to
            // earlier names.
            continue;
        }
        int32_t zone = 0;
        if (zoneProbe.lastZone(dir + *name, zone)) {
            // The current zone is shared by all DateTime objects, so a temporary one is enough to
            // set it.
            DateTime().setTimeZone(zone);
            return;
        }
    }
}

const ProductState* DayDriver::product(const std::string& name) const {
    std::map<std::string, ProductState>::const_iterator it = products.find(name);
    return it == products.end() ? nullptr : &it->second;
}

// Creates the state on first use. Map entries keep their address when others are added, so the
// reference stays good.
ProductState& DayDriver::stateOf(const std::string& product) {
    std::map<std::string, ProductState>::iterator it = products.find(product);
    if (it == products.end()) it = products.emplace(product, ProductState(product)).first;
    return it->second;
}

// The result depends on the journal alone: a run stopped by a signal can still return true, and
// interrupted() tells the two apart.
bool DayDriver::run(const volatile std::sig_atomic_t& quit) {
    if (journal.log) journal.log->notice(1);
    processing.logProc("Processing " + settings.periodStartGmt.toString(true, false, false) +
                       " to " + settings.periodEndGmt.toString(true, false, false));

    warnOfMissedNight();

    DateTime day(settings.periodStartGmt);
    // The end is exclusive: a period from 7 March to 8 March builds the 7th only.
    while (day < settings.periodEndGmt) {
        if (quit) {
            stopped = true;
            break;
        }
        buildDay(day);
        lastDay = day.toString(true, false, false);
        // buildDay adds an entry for quiet days too, so the last entry belongs to the day just
        // built.
        if (dayBuilt && !days.entries().empty()) dayBuilt(days.entries().back());
        day.add(0, 0, 1);
    }
    // A signal during the last day ends the loop through its condition, without another look at
    // quit, so it is noted here.
    if (!stopped && quit) stopped = true;
    // Finish the event archives while the log can still report a failure.
    writer.closeEventFiles();

    if (stopped)
        processing.logProc("Stopped by a signal; last day built: " +
                           (lastDay.empty() ? std::string("none") : lastDay));
    else
        processing.logProc("Completed!");
    return !journal.isIncomplete();
}

void DayDriver::warnOfMissedNight() {
    if (!journal.log) return;
    const DateTime first(settings.periodStartGmt);
    DateTime before(first);
    before.add(0, 0, -1);
    const std::string firstDir = DayBounds::dayDirectory(settings.archiveDir, "tessalin", first);
    const std::vector<std::string> snapshots = chosen(access.files.list(
        firstDir, "LMSTAT-" + first.toString(true, true, false) + "-*-NESK.in*"), true);
    if (!snapshots.empty()) return;
    bool inputs =
        !chosen(access.files.list(DayBounds::dayDirectory(settings.archiveDir, "zaldor2", before),
                                  "*-*.in*"), false)
             .empty();
    // Snapshots (-NESK) do not count as inputs; only other poller files do.
    for (const std::string& name : chosen(access.files.list(
             DayBounds::dayDirectory(settings.archiveDir, "tessalin", before), "LMSTAT-*.in*"), true))
        if (name.find("-NESK.in") == std::string::npos) inputs = true;
    if (!inputs) return;
    DateTime rebuild(settings.periodStart);
    rebuild.add(0, 0, -1);
    journal.log->warning(20, Param() << first.toString(true, false, false)
                                     << DateTime::toString(rebuild.getDate(), false));
}

void DayDriver::buildDay(const DateTime& day) {
    const LoggerUnit* log = journal.log;
    // Set before any file is read, as reading debug-log files can change the current zone.
    setDayBounds(day);
    if (LoggerUnit::getGlobalDebugLevel() > 3 && log) {
        log->debug(4, "Processing period from %s to %s",
                   Param() << DateTime(bounds.dayStart).toString(true, false, false)
                           << DateTime(bounds.dayEnd).toString(true, false, false));
    }

    std::string dayText = day.toString(true, false, false);
    processing.logProc("Time: " + dayText);

    const std::string pollerDir = DayBounds::dayDirectory(settings.archiveDir, "tessalin", day);
    const std::string logDir = DayBounds::dayDirectory(settings.archiveDir, "zaldor2", day);
    const std::vector<std::string> pollerFiles =
        chosen(access.files.list(pollerDir, "LMSTAT-*.in*"), true);
    // The full list is kept beside the chosen one because followZone needs the names passed over
    // as well.
    const std::vector<std::string> allLogFiles = access.files.list(logDir, "*-*.in*");
    const std::vector<std::string> logFiles = chosen(allLogFiles, false);

    processing.logProc("Tessalin file(s) for this time: " + std::to_string(pollerFiles.size()));
    processing.logProc("Zaldor file(s) for this time   : " + std::to_string(logFiles.size()));
    if (LoggerUnit::getGlobalDebugLevel() > 3 && log) {
        log->debug(4, "Time=%s", Param() << dayText);
        log->debug(4, "Got %i tessalin file(s)",
                   Param() << static_cast<unsigned long>(pollerFiles.size()));
        log->debug(4, "Got %i zaldor file(s)", Param() << static_cast<unsigned long>(logFiles.size()));
    }
    // An unreadable directory marks the build incomplete, but the day goes on with the files that
    // were listed.
    for (const std::string& dir : {pollerDir, logDir}) {
        if (access.files.unreadable(dir)) {
            journal.markIncomplete();
            journal.error(3, "Cannot read directory \"" + dir + "\"");
        }
    }
    RunSummary::Day done;
    done.day = dayText;
    done.pollerFiles = pollerFiles.size();
    done.logFiles = logFiles.size();
    // A quiet day still settles the zone and gets its summary entry, but leaves the store and the
    // writer alone.
    if (pollerFiles.empty() && logFiles.empty()) {
        followZone(logDir, allLogFiles, logFiles);
        days.add(done);
        return;
    }
    // The line and record counters run on across days, so the day's share is the difference from
    // these starting values.
    const unsigned long linesBefore = access.linesRead;
    dayCounts.clear();
    const unsigned long recordsBefore = writer.records();

    DayCleanup cleanup(store);
    for (const std::string& name : pollerFiles) pollerReader.parseTessalin(pollerDir + name);
    for (const std::string& name : logFiles) logReader.parseZaldor(logDir + name);
    // Has to follow all the reading, since each debug-log file read may change the zone again.
    followZone(logDir, allLogFiles, logFiles);
    store.commitAll();
    denials.writeDay();
    // The output waiting for compression may take half as many bytes as the day's largest
    // temporary file (at least the default, at most 512 MB): on a large day the compressor
    // goes on with one product's records while the next product is loaded and corrected,
    // and the memory stays in proportion to what such a day takes anyway.
    GzipWriter::setQueueBudget(static_cast<size_t>(
        std::min<uint64_t>(std::max<uint64_t>(GzipWriter::defaultQueueBudget,
                                              store.largestFileBytes() / 2),
                           uint64_t(512) << 20)));

    if (log) log->debug(3, "Processing data...");
    for (const std::string& product : store.products()) {
        if (log) log->debug(4, "Processing product \"%s\"...", Param() << product);
        ProductState& state = stateOf(product);
        const unsigned long productRecordsBefore = writer.records();
        EventList events;
        if (store.loadTemp(product, events)) {
            DebugDump::debugStatus(log, state);
            DebugDump::debugEventStream(log, "Loaded", product, events);
            corrections.correctEvents(state, events);
            assembly.process(state, bounds, events);
        }
        // Cleared even when nothing could be loaded, so that no candidates reach the next day.
        state.zeroCandidates.clear();
        const unsigned long written = writer.records() - productRecordsBefore;
        // Indexing the map would create an entry, so a product without new records is left out
        // here.
        if (written != 0) dayCounts[product].records += written;
    }
    // A file kept open for a return to the day before is finished with the day.
    writer.closeEarlierEventFiles();
    done.lines = access.linesRead - linesBefore;
    done.products = store.products().size();
    done.records = writer.records() - recordsBefore;
    // The swap moves the contents only; dayCounts itself stays in place for the readers that count
    // into it.
    done.perProduct.swap(dayCounts);
    days.add(done);
}

}  // namespace Quelto
