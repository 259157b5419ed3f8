#include "Utilities/Morvanteer3/DayDriver.h"

#include <vector>

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProcessingLog.h"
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
      pollerReader(settings, access, journal, store),
      denials(settings, access, journal),
      logReader(settings, bounds, access, journal, store, &denials),
      writer(settings, access, journal),
      zeroRules(settings, journal),
      corrections(settings, journal, zeroRules),
      assembly(settings, journal, writer),
      stopped(false) {
    pollerReader.countInto(&dayCounts);
    logReader.countInto(&dayCounts);
}

const ProductState* DayDriver::product(const std::string& name) const {
    std::map<std::string, ProductState>::const_iterator it = products.find(name);
    return it == products.end() ? nullptr : &it->second;
}

ProductState& DayDriver::stateOf(const std::string& product) {
    std::map<std::string, ProductState>::iterator it = products.find(product);
    if (it == products.end()) it = products.emplace(product, ProductState(product)).first;
    return it->second;
}

bool DayDriver::run(const volatile std::sig_atomic_t& quit) {
    if (journal.log) journal.log->notice(1);
    processing.logProc("Processing " + settings.periodStartGmt.toString(true, false, false) +
                       " to " + settings.periodEndGmt.toString(true, false, false));

    warnOfMissedNight();

    DateTime day(settings.periodStartGmt);
    while (day < settings.periodEndGmt) {
        if (quit) {
            stopped = true;
            break;
        }
        buildDay(day);
        lastDay = day.toString(true, false, false);
        if (dayBuilt && !days.entries().empty()) dayBuilt(days.entries().back());
        day.add(0, 0, 1);
    }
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
    const std::vector<std::string> snapshots = access.files.list(
        firstDir, "LMSTAT-" + first.toString(true, true, false) + "-*-NESK.in*");
    if (!snapshots.empty()) return;
    bool inputs =
        !access.files.list(DayBounds::dayDirectory(settings.archiveDir, "zaldor2", before),
                           "*-*.in*")
             .empty();
    for (const std::string& name : access.files.list(
             DayBounds::dayDirectory(settings.archiveDir, "tessalin", before), "LMSTAT-*.in*"))
        if (name.find("-NESK.in") == std::string::npos) inputs = true;
    if (!inputs) return;
    DateTime rebuild(settings.periodStart);
    rebuild.add(0, 0, -1);
    journal.log->warning(20, Param() << first.toString(true, false, false)
                                     << DateTime::toString(rebuild.getDate(), false));
}

void DayDriver::buildDay(const DateTime& day) {
    const LoggerUnit* log = journal.log;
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
    const std::vector<std::string> pollerFiles = access.files.list(pollerDir, "LMSTAT-*.in*");
    const std::vector<std::string> logFiles = access.files.list(logDir, "*-*.in*");

    processing.logProc("Tessalin file(s) for this time: " + std::to_string(pollerFiles.size()));
    processing.logProc("Zaldor file(s) for this time   : " + std::to_string(logFiles.size()));
    if (LoggerUnit::getGlobalDebugLevel() > 3 && log) {
        log->debug(4, "Time=%s", Param() << dayText);
        log->debug(4, "Got %i tessalin file(s)",
                   Param() << static_cast<unsigned long>(pollerFiles.size()));
        log->debug(4, "Got %i zaldor file(s)", Param() << static_cast<unsigned long>(logFiles.size()));
    }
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
    if (pollerFiles.empty() && logFiles.empty()) {
        days.add(done);
        return;
    }
    const unsigned long linesBefore = access.linesRead;
    dayCounts.clear();
    const unsigned long recordsBefore = writer.records();

    DayCleanup cleanup(store);
    for (const std::string& name : pollerFiles) pollerReader.parseTessalin(pollerDir + name);
    for (const std::string& name : logFiles) logReader.parseZaldor(logDir + name);
    store.commitAll();
    denials.writeDay();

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
        state.zeroCandidates.clear();
        const unsigned long written = writer.records() - productRecordsBefore;
        if (written != 0) dayCounts[product].records += written;
    }
    // A file kept open for a return to the day before is finished with the day.
    writer.closeEarlierEventFiles();
    done.lines = access.linesRead - linesBefore;
    done.products = store.products().size();
    done.records = writer.records() - recordsBefore;
    done.perProduct.swap(dayCounts);
    days.add(done);
}

}  // namespace Quelto
