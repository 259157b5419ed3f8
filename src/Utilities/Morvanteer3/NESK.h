// NESK: the archive builder as main sees it. One instance per process, created from the
// command line, configured once (configure: logging, the configuration file, the message
// catalogue, the Settings, the archive and temporary directories and the build period in
// whole GMT days) and run once (run: a DayDriver over the real file system walks the
// period).
//
// Invariants: configure() has returned true before run() is called; until then the logger
// may be null and every logging path checks it.
#ifndef QUELTO_NESK_H
#define QUELTO_NESK_H

#include <csignal>
#include <functional>
#include <list>
#include <string>

#include "File/RealFileSystem.h"
#include "Logger/LogCommons.h"
#include "Logger/LoggerParams.h"
#include "Tools/CmdLineParser.h"
#include "Utilities/Morvanteer3/CommandLine.h"
#include "Utilities/Morvanteer3/ProcessingLog.h"
#include "Utilities/Morvanteer3/ProductSelection.h"
#include "Utilities/Morvanteer3/RunLocks.h"
#include "Utilities/Morvanteer3/RunSummary.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

class NESK {
  public:
    NESK();
    NESK(int argc, char** argv);
    // From a command line that was read without error: "-c <file>" first, then the dates
    // (none with --check, which makes configure stop before the period).
    explicit NESK(const CommandLine& line);
    ~NESK();
    NESK(const NESK&) = delete;
    NESK& operator=(const NESK&) = delete;

    bool configure();
    // Takes the archive's run locks for the products of the command line (RunLocks), held
    // until the builder goes; false with refusal set (one line for standard error) when
    // another build holds one. Called after configure, before run.
    bool lockRun(std::string& refusal);
    // False when the build is incomplete (see Journal).
    bool run();
    // run() walked the whole period and found no input file on any day of it (a run
    // stopped by a signal does not say so, whatever it had reached).
    bool noInput() const { return !stopped && runSummary.files() == 0; }
    // The days run() built, per day and product; written to the log by run().
    const RunSummary& summary() const { return runSummary; }
    // Called by run() after each day it built (a progress line on a terminal).
    void onDayBuilt(std::function<void(const RunSummary::Day&)> listener) {
        dayListener = std::move(listener);
    }
    // What configure settled on, one "name: value" line each, for "nesk --check".
    std::string checkReport() const;
    std::string usage() const;
    // Signal handler for SIGABRT, SIGINT and SIGTERM: records the signal in quit.
    static void signal_quit(int signalNumber);
    static volatile std::sig_atomic_t quit;

    // Parses a command-line date with DateTime::toDate and refuses what toDate would clamp:
    // a year outside 1970 to 2038, a month outside 1 to 12 or a day outside the month throws
    // TimeException TM_YEAR, TM_MONTH or TM_DAY; malformed text throws what toDate throws
    // (TM_INPUT).
    // The one rule for dates on the command line: 1970-01-01 to 2038-01-15 (the walk runs a
    // day past the end inside the 32-bit time range); a later date throws TM_YEAR.
    static DateT parseDateStrict(const std::string& text);
    static const char* const DateLimits;

    const Settings& settings() const { return config; }
    FileSystem& fileSystem() { return files; }
    // run() stopped early after a signal (the day it was on was finished first).
    bool interrupted() const { return stopped; }
    // GMT day most recently completed by run(), in GMT extended form; empty before the first.
    const std::string& lastDayBuilt() const { return lastDay; }
    // What configure left of the command line (it consumes "-c <file>" and the dates).
    const std::list<CmdLineArgument>& unusedArguments() const { return arguments; }

    LoggerParams loggerParams;

  private:
    static DateT parseDateFields(const std::string& text);
    // False when the catalogue could not be read (the compiled-in texts stay).
    bool loadMessages();

    std::list<CmdLineArgument> arguments;
    bool checkOnly = false;
    std::string confFile;
    RunSummary runSummary;
    std::function<void(const RunSummary::Day&)> dayListener;
    LogCommons logMessages;
    Settings config;
    ProcessingLog processing;
    RealFileSystem files;
    ProductSelection selection;
    RunLocks locks;
    bool stopped;
    std::string lastDay;
};

}  // namespace Quelto

#endif
