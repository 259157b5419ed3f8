// Builds and adjusts the logging chain of a program.
// setupLogger (once, before the configuration file is read) creates the messenger, the
// centre and the program's own unit from LoggerParams and the system information store
// ("StartupLogDir", "StartupDebugLevel", "LogFileRotationScheme"). configureLogger applies
// the logging keys of the configuration file: "Quelto.directories.log", "log.time",
// "log.rotation.scheme", "log.rotation.time", "log.rotation.size", "log.global.severity",
// "log.global.debug-level".
#ifndef QUELTO_LOGGERSETUP_H
#define QUELTO_LOGGERSETUP_H

#include <string>

#include "Logger/LoggerParams.h"

namespace Quelto {

class LoggerSetup {
  public:
    // True when the unit exists. A second call (unit already set) is configureLogger.
    static bool setupLogger(LoggerParams& params);
    // False when params.conf is not set; true otherwise.
    static bool configureLogger(LoggerParams& params);
    // Applies a comma-separated rotation list to the log file agent class: "none" clears
    // the scheme, "init", "time", "size" add their bits, other items are ignored.
    static void applyRotationList(const std::string& list);
};

}  // namespace Quelto

#endif
