/*
 * Wires up logging in two stages that share LoggerParams and the class-wide settings of
 * LoggerAgentFile and LoggerUnit. The first stage works from the settings store alone and builds
 * messenger, centre and unit, each needing the one before it. The second runs once a configuration
 * reader is set; it creates no objects but changes the settings and the file name of the existing
 * messenger. Both stages read rotation lists through applyRotationList.
 */
#include "Logger/LoggerSetup.h"

#include <cstdlib>
#include <vector>

#include "Config/ConfReader.h"
#include "Config/SystemInfo.h"
#include "File/FileUtils.h"
#include "Logger/LogMessengerIPC.h"
#include "Logger/LoggerAgentFile.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"
#include "Time/TimeSpan.h"
#include "Time/HostZone.h"
#include "Tools/StringTools.h"

namespace Quelto {

void LoggerSetup::applyRotationList(const std::string& list) {
    std::vector<std::string> items;
    StringTools::split(list, ',', items);
    // Items act from left to right, so "time,none,size" leaves only ROTATE_SIZE. Spaces around an
    // item do not matter, but case does.
    for (std::string item : items) {
        StringTools::trim(item);
        if (item == "none") {
            LoggerAgentFile::setRotationScheme(ROTATE_NONE);
        } else if (item == "init") {
            LoggerAgentFile::addRotationScheme(ROTATE_INIT);
        } else if (item == "time") {
            LoggerAgentFile::addRotationScheme(ROTATE_TIME);
        } else if (item == "size") {
            LoggerAgentFile::addRotationScheme(ROTATE_SIZE);
        }
    }
}

bool LoggerSetup::setupLogger(LoggerParams& params) {
    if (!params.unit.isNull()) return configureLogger(params);

    LoggerAgentFile::setAppName(LogCommons::getApplicationString(params.application));

    if (params.logDir.empty()) {
        std::string dir;
        if (SystemInfo::getSystemInfo("StartupLogDir", dir) == 0) params.logDir = dir;
    }
    FileUtils::correctSeparation(params.logDir);
    FileUtils::completeDirName(params.logDir);

    long level = 0;
    if (SystemInfo::getSystemInfo("StartupDebugLevel", level) != 0) {
        // The store may hold the level as text.
        std::string text;
        // Text that does not start with a number gives 0. A level outside 0 to 5 is not clamped;
        // the level in force stays.
        level = SystemInfo::getSystemInfo("StartupDebugLevel", text) == 0
                    ? std::strtol(text.c_str(), nullptr, 10)
                    : 0;
    }
    if (level >= 0 && level <= 5) LoggerUnit::setGlobalDebugLevel(static_cast<int>(level));

    std::string scheme;
    if (SystemInfo::getSystemInfo("LogFileRotationScheme", scheme) == 0) {
        applyRotationList(scheme);
    }

    LogMessengerIPC* messenger = new LogMessengerIPC();
    params.messenger = SmartPointer<LogMessenger>(messenger);
    // The file name is set before the unit exists, because the unit's constructor may already log
    // a line at debug level 1. The debug level is set further up for the same reason.
    messenger->setDefaultFilename(params.logDir + params.logFile);

    params.centre =
        SmartPointer<LoggerCentre>(new LoggerCentre(params.application, params.messenger));
    params.unit = SmartPointer<LoggerUnit>(new LoggerUnit(params.centre, params.module));
    return !params.messenger.isNull() && !params.centre.isNull() && !params.unit.isNull();
}

bool LoggerSetup::configureLogger(LoggerParams& params) {
    if (params.conf.isNull()) return false;
    const ConfReader& conf = *params.conf;

    std::string dir;
    if (conf.getDirName("Quelto.directories.log", dir) == 0 && FileUtils::verifyPath(dir)) {
        // logFile holds a full path from here on. Taking its base name first lets a later call
        // replace the directory instead of stacking a second one in front.
        params.logFile = dir + FileUtils::getBaseName(params.logFile);
        if (!params.messenger.isNull()) params.messenger->setDefaultFilename(params.logFile);
    }

    std::string mode = "local";
    conf.getString("log.time", mode);
    // The log's time stamps (and the zone the builder's snapshots state) are in the host's
    // zone, or in UTC with "zulu".
    HostZone::setUtc(mode == "zulu");
    if (mode == "local") {
        LoggerUnit::setGlobalTimeStamp(TS_LOCAL);
    } else if (mode == "zulu") {
        LoggerUnit::setGlobalTimeStamp(TS_ZULU);
    } else {
        LoggerUnit::setGlobalTimeStamp(TS_NOT_SET);
    }

    // Read before the scheme is cleared below, otherwise an init bit taken from the store would
    // look newly added.
    bool hadInit = (LoggerAgentFile::getRotationScheme() & ROTATE_INIT) != 0;
    std::string scheme;
    if (conf.getString("log.rotation.scheme", scheme) == 0) {
        // The configured list replaces the one from the store: "time" there and "size" here leave
        // only ROTATE_SIZE.
        LoggerAgentFile::setRotationScheme(ROTATE_NONE);
        applyRotationList(scheme);
    }

    SpanT span = {0, 0, 0, 0, false};
    conf.getTimeSpan("log.rotation.time", span);
    LoggerAgentFile::setRotation(TimeSpan(span));
    // A size of 0 would rotate the log before every line; only a positive size replaces
    // the one in force.
    long size = 0;
    if (conf.getInteger("log.rotation.size", size) == 0 && size > 0) {
        LoggerAgentFile::setRotation(static_cast<unsigned long>(size));
    }

    // Lines may have been written since start-up without the init bit, so the init check is made
    // available again for the next line. If the bit was set before, a reset could rotate the log a
    // second time.
    if ((LoggerAgentFile::getRotationScheme() & ROTATE_INIT) != 0 && !hadInit) {
        LoggerAgentFile::resetInitRotation();
    }

    std::string severityText;
    LogSeverityT severity = LOG_NOTICE;
    if (conf.getString("log.global.severity", severityText) == 0) {
        severity = LogCommons::convertSeverity(severityText);
    }
    // A text that converts to LOG_UNKNOWN keeps the severity in force, whereas a missing key sets
    // LOG_NOTICE.
    if (severity != LOG_UNKNOWN) LoggerUnit::setGlobalLogSeverity(severity);

    long level = 0;
    conf.getInteger("log.global.debug-level", level);
    if (level >= 0 && level <= 5) LoggerUnit::setGlobalDebugLevel(static_cast<int>(level));
    return true;
}

}  // namespace Quelto
