// DayDriver: wires the stages and walks the build period one GMT day at a time. A day: the
// poller files (tessalin/Y/M/D/LMSTAT-*.in*) and then the server debug-log files
// (zaldor2/Y/M/D/*-*.in*), each in name order, are read into the temporary store; then
// per product in byte-wise name order its stream is loaded, corrected and assembled into
// the archive. The day's temporary files go when the day ends, however it ends.
//
// Invariants: products only grows, and a product takes part in a day only if it received
// an event; a day that has begun is always finished (the quit flag is looked at between
// days only).
#ifndef QUELTO_DAYDRIVER_H
#define QUELTO_DAYDRIVER_H

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/ArchiveWriter.h"
#include "Utilities/Morvanteer3/Assembly.h"
#include "Utilities/Morvanteer3/Corrections.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/DenialWriter.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/LogReader.h"
#include "Utilities/Morvanteer3/PollerReader.h"
#include "Utilities/Morvanteer3/ProductGate.h"
#include "Utilities/Morvanteer3/ProductSelection.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/RunSummary.h"
#include "Utilities/Morvanteer3/TempStore.h"
#include "Utilities/Morvanteer3/ZeroRules.h"
#include "Utilities/Morvanteer3/ZoneProbe.h"

namespace Quelto {

class DateTime;
class FileSystem;
class Journal;
class ProcessingLog;
class RunLocks;
class Settings;

class DayDriver {
  public:
    DayDriver(const Settings& settings, FileSystem& files, Journal& journal,
              ProcessingLog& processing);

    // Builds every day of the period unless quit is set before it; true when the build
    // is complete (see Journal).
    bool run(const volatile std::sig_atomic_t& quit);
    // Builds one GMT day (listing, reading, loading, correcting, processing, clean-up).
    void buildDay(const DateTime& day);
    void setDayBounds(const DateTime& day) { bounds = DayBounds::of(day); }
    // Builds only the chosen products (every product until called): input files whose names
    // stand for other products are not read, events and denials of other products are
    // dropped, and a product is built only when locks (if given) admits it. The current zone
    // follows the debug-log files passed over too, so every file written for a chosen
    // product is the one a build of every product writes (record numbers aside).
    void select(const ProductSelection& chosen, RunLocks* locks);

    // run() stopped early after a signal (the day it was on was finished first).
    bool interrupted() const { return stopped; }
    // GMT day most recently completed by run(), in GMT extended form; empty before the first.
    const std::string& lastDayBuilt() const { return lastDay; }
    // The days built so far, with their files, lines, products and records, also per product.
    const RunSummary& summary() const { return days; }
    // Called by run() after each day it built, with that day's entry.
    void onDayBuilt(std::function<void(const RunSummary::Day&)> listener) {
        dayBuilt = std::move(listener);
    }
    const DayBounds& dayBounds() const { return bounds; }
    // The product's state; null for a product that never took part in a day.
    const ProductState* product(const std::string& name) const;

  private:
    // Warns (message 20) when the period's first GMT midnight has no snapshot although the
    // GMT day before has inputs: the night that builds that day was missed or killed.
    void warnOfMissedNight();
    ProductState& stateOf(const std::string& product);
    // The names in names that may hold chosen products (all of them without a selection).
    std::vector<std::string> chosen(const std::vector<std::string>& names, bool poller) const;
    // Makes the current zone the one reading every file of all would have left, where
    // only the files of read were read.
    void followZone(const std::string& dir, const std::vector<std::string>& all,
                    const std::vector<std::string>& read);

    const Settings& settings;
    Journal& journal;
    ProcessingLog& processing;
    DayBounds bounds;
    FileAccess access;
    TempStore store;
    ProductGate gate;
    PollerReader pollerReader;
    DenialWriter denials;
    LogReader logReader;
    ArchiveWriter writer;
    ZeroRules zeroRules;
    Corrections corrections;
    Assembly assembly;
    std::map<std::string, ProductState> products;
    ProductSelection selection;
    ZoneProbe zoneProbe;
    bool stopped;
    std::string lastDay;
    RunSummary days;
    RunSummary::Products dayCounts;  // the readers' counts of the day being built
    std::function<void(const RunSummary::Day&)> dayBuilt;
};

}  // namespace Quelto

#endif
