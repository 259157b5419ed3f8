// Configuration of the builder: logging, the configuration file, the message catalogue,
// the builder's settings, the archive and temporary directories and the build period; and
// the optional processing log.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "Config/ConfReader.h"
#include "Config/SystemInfo.h"
#include "Exception/TimeException.h"
#include "File/FileOps.h"
#include "File/FileUtils.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

const long DaySeconds = 86400;
const char* const CorrectionsPrefix = "nesk.corrections.";
const char* const CasePrefix = "nesk.case-sensitivity.";

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Reads a directory key, normalises it and makes sure it exists. Logs fatal 4 or fatal 6
// and writes `complaint` on standard error when it fails.
bool configureDirectory(const LoggerParams& params, const std::string& key, std::string& directory,
                        const char* complaint) {
    if (params.conf->getDirName(key, directory) != 0) {
        params.unit->fatal(4, Param() << key);
        return false;
    }
    FileUtils::correctSeparation(directory);
    FileUtils::completeDirName(directory);
    // verifyPath creates what is missing but accepts any existing file; the builder needs
    // a directory it can list, search and write.
    if (!FileUtils::verifyPath(directory) || !FileOps::isDir(directory) ||
        access(directory.c_str(), R_OK | W_OK | X_OK) != 0) {
        params.unit->fatal(6, Param() << directory);
        std::cerr << complaint << std::endl;
        return false;
    }
    return true;
}

}  // namespace

int32_t NESK::missingOutValue(const std::string& word) {
    if (word == "max") return 0;
    if (word == "med") return 1;
    if (word == "min") return 2;
    if (word == "none" || word == "ignore") return 3;
    return 1;
}

int32_t NESK::countZeroValue(const std::string& word) {
    if (word == "count-one") return 1;
    if (word == "count-all") return 2;
    return 0;
}

DateT NESK::parseDateStrict(const std::string& text) {
    DateT date = DateTime::toDate(text);
    // toDate clamps a year, month or day out of range; the command line must name a real day,
    // so the texts it took the month and day from are checked here. The layout is toDate's:
    // four characters of year, an optional separator, two of month, an optional separator,
    // two of day. A part that is not all digits means "current", which toDate filled in.
    std::string yearText = text.substr(0, 4);
    int year = allDigits(yearText) ? std::atoi(yearText.c_str()) : date.year;
    if (year < 1970 || year > 2038)
        throw TimeException(TimeException::TM_YEAR, "Year out of range in \"" + text + "\".",
                            __FILE__, __LINE__);
    size_t pos = 4;
    if (pos >= text.size()) return date;
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    std::string monthText = text.substr(pos, 2);
    int month = date.month;
    if (allDigits(monthText)) {
        month = std::atoi(monthText.c_str());
        if (month < 1 || month > 12)
            throw TimeException(TimeException::TM_MONTH, "Month out of range in \"" + text + "\".",
                                __FILE__, __LINE__);
    }
    pos += 2;
    if (pos >= text.size()) return date;
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    std::string dayText = text.substr(pos < text.size() ? pos : text.size(), 2);
    if (allDigits(dayText)) {
        int day = std::atoi(dayText.c_str());
        if (day < 1 || day > DateTime::getDays(month, year))
            throw TimeException(TimeException::TM_DAY, "Day out of range in \"" + text + "\".",
                                __FILE__, __LINE__);
    }
    return date;
}

bool NESK::configure() {
    // 1. Logger identity.
    if (SystemInfo::getSystemInfo("NESK", loggerParams.logFile) != 0)
        loggerParams.logFile = "NESK.log";
    loggerParams.application = 23;
    loggerParams.module = 27;

    // 2. Logging chain.
    if (!LoggerSetup::setupLogger(loggerParams)) return false;
    if (loggerParams.unit.isNull()) return false;
    const LoggerUnit& log = *loggerParams.unit;

    // 3. Configuration reader.
    loggerParams.conf = SmartPointer<ConfReader>(new ConfReader(loggerParams.centre));
    if (loggerParams.conf.isNull()) return false;
    ConfReader& conf = *loggerParams.conf;

    // 4. Configuration file: "-c <file>" in first position, else nesk.conf in the
    //    configuration directory of the system information store.
    std::string confFile;
    if (!arguments.empty() && arguments.front().name == "c") {
        confFile = arguments.front().value;
        arguments.pop_front();
    } else {
        std::string dir;
        if (SystemInfo::getSystemInfo("ConfigurationDir", dir) != 0) return false;
        FileUtils::correctSeparation(dir);
        FileUtils::completeDirName(dir);
        confFile = dir + "nesk.conf";
    }

    // 5. A missing or broken file leaves every key at its default (the reader logs why).
    conf.buildDOM(confFile);

    // 6. Catalogue and logging keys.
    loadMessages();
    LogMessenger::setLogMessages(logMessages);
    LoggerSetup::configureLogger(loggerParams);

    // 7. Debug level.
    long level = 0;
    conf.getInteger("nesk.log.debug-level", level);
    LoggerUnit::setGlobalDebugLevel(static_cast<int>(level < 0 || level > 5 ? -1 : level));

    // 8., 9. Directories.
    if (!configureDirectory(loggerParams, "nesk.archive-dir", archiveDir,
                            "Archive directory not accessible."))
        return false;
    if (!configureDirectory(loggerParams, "Quelto.directories.temp", tempDir,
                            "Temp directory not accessible."))
        return false;

    // 10., 11. Switches.
    compress = true;
    conf.getBool("nesk.build.compress", compress);
    forceLowerUser = false;
    forceLowerHost = false;
    conf.getBool(std::string(CasePrefix) + "username-forcelower", forceLowerUser);
    conf.getBool(std::string(CasePrefix) + "hostname-forcelower", forceLowerHost);

    // 12. Products whose poll/log collisions are ignored.
    std::string text;
    if (conf.getString(std::string(CorrectionsPrefix) + "ignore-pollercollisions", text, true,
                       true) == 0) {
        std::vector<std::string> pieces;
        StringTools::split(text, ',', pieces, 0);
        ignorePollerCollisions.insert(pieces.begin(), pieces.end());
    }

    // 13. Missing-out mode.
    text.clear();
    conf.getString(std::string(CorrectionsPrefix) + "missing-out", text, true, true);
    StringTools::makeLower(text);
    missingOutMode = missingOutValue(text);

    // 14. Count-zero mode.
    text.clear();
    conf.getString(std::string(CorrectionsPrefix) + "count-zero-as-one", text, true, false);
    StringTools::makeLower(text);
    countZeroMode = countZeroValue(text);

    // 15. Longest believed poll.
    long pollTime = 0;
    if (conf.getInteger(std::string(CorrectionsPrefix) + "max-poll-time", pollTime) == 0) {
        if (pollTime > 2147483647L) pollTime = 2147483647L;
        if (pollTime < -2147483647L - 1) pollTime = -2147483647L - 1;
        maxPollTime = static_cast<int32_t>(pollTime);
    }

    // 16. Processing log.
    conf.getBool("nesk.log.processing", logProcessing);

    // 17. The two dates.
    if (arguments.size() < 2) {
        log.fatal(7);
        log.debug(1, "NESK requires command 2 line arguments.");
        return false;
    }

    // 18. The period.
    try {
        DateT startDate = parseDateStrict(arguments.front().value);
        arguments.pop_front();
        DateT endDate = parseDateStrict(arguments.front().value);
        arguments.pop_front();

        DateTimeT fields;
        fields.time.hour = 0;
        fields.time.minute = 0;
        fields.time.second = 0;
        fields.time.local = true;
        fields.date = startDate;
        periodStart.set(fields);
        fields.date = endDate;
        periodEnd.set(fields);

        // The walk adds a day past the end, twice at most; it must stay inside the
        // 32-bit range of DateTime.
        if (periodEnd.getInternalTime() > 2147483647L - 3 * DaySeconds)
            throw TimeException(TimeException::TM_DATETIME,
                                "End date lies too close to the end of the time range.", __FILE__,
                                __LINE__);

        const TimeSpan oneDay(1, 0, 0, 0);
        const TimeSpan daySeconds(DaySeconds);
        periodStartGmt = periodStart;
        periodStartGmt.align(oneDay);
        while (periodStartGmt > periodStart) periodStartGmt -= daySeconds;
        periodEndGmt = periodEnd;
        periodEndGmt.align(oneDay);
        while (periodEndGmt < periodEnd) periodEndGmt += daySeconds;
        periodEndGmt += daySeconds;
        periodEnd += daySeconds;
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        log.fatal(8, Param() << e.getDetailedMessage());
        return false;
    }

    // 19. The period in the debug log.
    log.debug(1, "Period is: %s (1 day prior to specified date) to %s (not including)",
              Param() << periodStart.toString(false, false, false)
                      << periodEnd.toString(false, false, false));
    log.debug(1, "   GMT   : %s (1 day prior to specified date) to %s (not including)",
              Param() << periodStartGmt.toString(true, false, false)
                      << periodEndGmt.toString(true, false, false));
    return true;
}

void NESK::loadMessages() {
    if (loggerParams.unit.isNull() || loggerParams.conf.isNull()) return;
    const LoggerUnit& log = *loggerParams.unit;
    log.debug(1, "Loading log messages...");
    std::string dir;
    if (loggerParams.conf->getDirName("Quelto.directories.conf", dir) != 0) {
        log.error(4, Param() << "Quelto.directories.conf");
        return;
    }
    MessageStatus status = logMessages.loadMessages(dir, "nesk,configuration");
    if (!status.ok) {
        log.error(5, Param() << status.error);
        return;
    }
    if (!status.loadedModules.empty()) {
        for (size_t i = 0; i < status.loadedModules.size(); ++i) {
            long count = i < status.messageCounts.size() ? status.messageCounts[i] : 0;
            log.debug(2, "Loaded %i messages for module \"%s\".",
                      Param() << count << status.loadedModules[i]);
        }
    } else {
        log.debug(1, "No log messages were loaded.");
    }
    for (const std::string& name : status.rejectedModules)
        log.debug(2, "Messages for module \"%s\" were rejected.", Param() << name);
}

std::string NESK::processingLogName(const std::string& directory) {
    std::string dir = directory;
    FileUtils::trimDirName(dir);
    return dir + "/NESK-processing" + "-" + DateTime().toString(false, true, false) + "-" +
           std::to_string(static_cast<long>(getpid())) + ".log";
}

void NESK::logProc(const std::string& line) {
    if (!logProcessing) return;
    if (processingLog.isClosed()) {
        if (loggerParams.conf.isNull()) return;
        std::string dir;
        if (loggerParams.conf->getDirName("Quelto.directories.log", dir) != 0) return;
        if (!FileUtils::verifyPath(dir)) return;
        if (!processingLog.open(processingLogName(dir), 3)) return;
    }
    processingLog.writeLine(line);
    processingLog.flush();
}

}  // namespace Quelto
