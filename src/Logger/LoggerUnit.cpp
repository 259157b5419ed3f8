/*
 * Turns the logging calls of one module into MessageT records and hands them to the centre.
 * Numbered messages pass the Severity threshold and go through log, debug lines pass the Level
 * threshold and end in the debug overload taking one std::string; both thresholds and the time
 * stamp mode are shared by all units. A result of true means sent or not wanted, false means that
 * a wanted record could not be sent.
 */
#include "Logger/LoggerUnit.h"

#include "Logger/LoggerCentre.h"

namespace Quelto {

LogSeverityT LoggerUnit::Severity = LOG_NOTICE;
// At 0 the units' own level 1 lines about creation and destruction are held back.
int LoggerUnit::Level = 0;
TimeStampE LoggerUnit::TimeStamp = TS_NOT_SET;

// Only the plain pointer is kept, which does not hold the centre alive: the centre has to outlive
// the unit, whose destructor still logs through it.
LoggerUnit::LoggerUnit(SmartPointer<LoggerCentre> c, ModuleIDT m) : module(m), centre(c.get()) {
    debug(1, "LoggerUnit: Created logger for the %s module.",
          Param() << LogCommons::getModuleString(module));
}

LoggerUnit::~LoggerUnit() {
    debug(1, "LoggerUnit: Destroyed logger for the %s module.",
          Param() << LogCommons::getModuleString(module));
    centre = nullptr;
}

bool LoggerUnit::logIfWanted(LogSeverityT severity, unsigned int number,
                             const std::string& parameters) const {
    // A severity equal to the threshold is still sent.
    if (Severity > severity) return true;
    return log(severity, number, parameters);
}

bool LoggerUnit::notice(unsigned int n) const { return logIfWanted(LOG_NOTICE, n, ""); }
bool LoggerUnit::notice(unsigned int n, ParamStream p) const {
    return logIfWanted(LOG_NOTICE, n, p.str());
}
bool LoggerUnit::warning(unsigned int n) const { return logIfWanted(LOG_WARNING, n, ""); }
bool LoggerUnit::warning(unsigned int n, ParamStream p) const {
    return logIfWanted(LOG_WARNING, n, p.str());
}
bool LoggerUnit::error(unsigned int n) const { return logIfWanted(LOG_ERROR, n, ""); }
bool LoggerUnit::error(unsigned int n, ParamStream p) const {
    return logIfWanted(LOG_ERROR, n, p.str());
}
bool LoggerUnit::critical(unsigned int n) const { return logIfWanted(LOG_CRITICAL, n, ""); }
bool LoggerUnit::critical(unsigned int n, ParamStream p) const {
    return logIfWanted(LOG_CRITICAL, n, p.str());
}
bool LoggerUnit::fatal(unsigned int n) const { return logIfWanted(LOG_FATAL, n, ""); }
bool LoggerUnit::fatal(unsigned int n, ParamStream p) const {
    return logIfWanted(LOG_FATAL, n, p.str());
}

bool LoggerUnit::log(LogSeverityT severity, unsigned int number,
                     const std::string& parameters) const {
    if (!centre) return false;
    // An exception thrown while the record is filled or sent becomes false, so it does not reach
    // the code that logs.
    try {
        MessageT message;
        message.isLog = true;
        message.module = module;
        message.severity = severity;
        message.timeStampMode = TimeStamp;
        message.time = DateTime();
        message.messageNumber = number;
        // The text holds just the parameters; the message itself is identified by its number.
        message.text = parameters;
        return centre->send(message);
    } catch (...) {
        return false;
    }
}

bool LoggerUnit::debug(int level, const std::string& text) const {
    if (level > Level) return true;
    if (!centre) return false;
    try {
        MessageT message;
        message.isLog = false;
        message.module = module;
        message.debugLevel = level;
        message.timeStampMode = TimeStamp;
        message.time = DateTime();
        message.messageNumber = LogCommons::MsgDebug;
        message.text = text;
        return centre->send(message);
    } catch (...) {
        return false;
    }
}

bool LoggerUnit::debug(int level, const char* text) const {
    if (level > Level) return true;
    return debug(level, std::string(text ? text : ""));
}

bool LoggerUnit::debug(int level, const std::string& format, ParamStream parameters) const {
    // Checked before formatting, so an unwanted line costs no text building.
    if (level > Level) return true;
    std::string text = format;
    try {
        LogCommons::completeMessage(text, parameters.str());
    } catch (...) {
        return false;
    }
    return debug(level, text);
}

bool LoggerUnit::debug(int level, const char* format, ParamStream parameters) const {
    if (level > Level) return true;
    return debug(level, std::string(format ? format : ""), parameters);
}

void LoggerUnit::setGlobalLogSeverity(LogSeverityT severity) {
    // A value out of range is ignored and the old threshold stays.
    if (severity >= LOG_NOTICE && severity <= LOG_NONE) Severity = severity;
}

void LoggerUnit::setGlobalDebugLevel(int level) {
    if (level >= 0 && level <= 5) Level = level;
}

void LoggerUnit::setGlobalTimeStamp(TimeStampE mode) { TimeStamp = mode; }

}  // namespace Quelto
