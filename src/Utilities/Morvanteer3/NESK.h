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
#include <list>
#include <string>

#include "File/RealFileSystem.h"
#include "Logger/LogCommons.h"
#include "Logger/LoggerParams.h"
#include "Tools/CmdLineParser.h"
#include "Utilities/Morvanteer3/ProcessingLog.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

class NESK {
  public:
    NESK();
    NESK(int argc, char** argv);
    ~NESK();
    NESK(const NESK&) = delete;
    NESK& operator=(const NESK&) = delete;

    bool configure();
    // False when the build is incomplete (see Journal).
    bool run();
    std::string usage() const;
    // Signal handler for SIGABRT, SIGINT and SIGTERM: records the signal in quit.
    static void signal_quit(int signalNumber);
    static volatile std::sig_atomic_t quit;

    // Parses a command-line date with DateTime::toDate and refuses what toDate would clamp:
    // a year outside 1970 to 2038, a month outside 1 to 12 or a day outside the month throws
    // TimeException TM_YEAR, TM_MONTH or TM_DAY; malformed text throws what toDate throws
    // (TM_INPUT).
    static DateT parseDateStrict(const std::string& text);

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
    void loadMessages();

    std::list<CmdLineArgument> arguments;
    LogCommons logMessages;
    Settings config;
    ProcessingLog processing;
    RealFileSystem files;
    bool stopped;
    std::string lastDay;
};

}  // namespace Quelto

#endif
