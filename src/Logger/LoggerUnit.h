// The logger of one module. Numbered messages (notice..fatal, severities 0..4) carry a
// ParamStream whose values fill the catalogue text; debug lines carry free text with a
// level 1 (least) to 5 (most detailed). Two process-wide filters decide what is produced:
// a message of severity s only when Severity <= s, a debug line of level l only when
// l <= Level. Every operation returns true when the record was filtered out or delivered
// and false when delivery failed; none throws. A unit keeps a plain pointer to its
// LoggerCentre, which must outlive it.
#ifndef QUELTO_LOGGERUNIT_H
#define QUELTO_LOGGERUNIT_H

#include <string>

#include "Logger/LogCommons.h"
#include "Logger/ParamStream.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class LoggerCentre;

class LoggerUnit {
  public:
    // Logs "LoggerUnit: Created logger for the %s module." at debug level 1.
    LoggerUnit(SmartPointer<LoggerCentre> centre, ModuleIDT module);
    // Logs "LoggerUnit: Destroyed logger for the %s module." at debug level 1.
    virtual ~LoggerUnit();
    LoggerUnit(const LoggerUnit&) = delete;
    LoggerUnit& operator=(const LoggerUnit&) = delete;

    bool notice(unsigned int number) const;
    bool notice(unsigned int number, ParamStream parameters) const;
    bool warning(unsigned int number) const;
    bool warning(unsigned int number, ParamStream parameters) const;
    bool error(unsigned int number) const;
    bool error(unsigned int number, ParamStream parameters) const;
    bool critical(unsigned int number) const;
    bool critical(unsigned int number, ParamStream parameters) const;
    bool fatal(unsigned int number) const;
    bool fatal(unsigned int number, ParamStream parameters) const;

    bool debug(int level, const char* text) const;
    bool debug(int level, const std::string& text) const;
    // The format's "%s", "%i", ... take the parameters in order (LogCommons::completeMessage).
    bool debug(int level, const char* format, ParamStream parameters) const;
    bool debug(int level, const std::string& format, ParamStream parameters) const;

    // The common path of notice..fatal (after the severity filter).
    bool log(LogSeverityT severity, unsigned int number, const std::string& parameters) const;

    LoggerCentre* getLoggerCentre() const { return centre; }
    ModuleIDT getModule() const { return module; }

    // Values outside 0..5 are ignored.
    static void setGlobalLogSeverity(LogSeverityT severity);
    static void setGlobalDebugLevel(int level);
    static void setGlobalTimeStamp(TimeStampE mode);
    static LogSeverityT getGlobalLogSeverity() { return Severity; }
    static int getGlobalDebugLevel() { return Level; }
    static TimeStampE getGlobalTimeStamp() { return TimeStamp; }

    static LogSeverityT Severity;
    static int Level;
    static TimeStampE TimeStamp;

  private:
    bool logIfWanted(LogSeverityT severity, unsigned int number,
                     const std::string& parameters) const;

    ModuleIDT module;
    LoggerCentre* centre;
};

}  // namespace Quelto

#endif
