// The logging set-up record of a program: the program fills logDir, logFile, application
// and module; LoggerSetup::setupLogger fills centre, messenger and unit; the program sets
// conf once its configuration reader exists. Copies share the pointed-to objects; on
// assignment and destruction the reader and the unit are let go before the centre they log
// through.
#ifndef QUELTO_LOGGERPARAMS_H
#define QUELTO_LOGGERPARAMS_H

#include <string>

#include "Logger/LogCommons.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class ConfReader;
class LoggerCentre;
class LogMessenger;
class LoggerUnit;

struct LoggerParams {
    LoggerParams();
    ~LoggerParams();
    LoggerParams(const LoggerParams& other);
    LoggerParams& operator=(const LoggerParams& other);

    std::string logDir;   // empty: taken from the system information store ("StartupLogDir")
    std::string logFile;  // log file name, e.g. "NESK.log"
    ApplicationIDT application;
    ModuleIDT module;
    SmartPointer<LoggerCentre> centre;
    SmartPointer<LogMessenger> messenger;
    SmartPointer<LoggerUnit> unit;
    SmartPointer<ConfReader> conf;
};

}  // namespace Quelto

#endif
