// The builder as main sees it: construction, the usage text, configuration and the run.
#include "Utilities/Morvanteer3/NESK.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "Config/ConfReader.h"
#include "Config/SystemInfo.h"
#include "Exception/TimeException.h"
#include "File/FileOps.h"
#include "File/FileUtils.h"
#include "Logger/ConfLogger.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/DayDriver.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/RunDirectory.h"

namespace Quelto {

namespace {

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

volatile std::sig_atomic_t NESK::quit = 0;

void NESK::signal_quit(int /*signalNumber*/) { quit = 1; }

NESK::NESK() : stopped(false) {}

NESK::NESK(int argc, char** argv) : NESK() {
    CmdLineParser::parse(argc, argv, arguments);
    if (!arguments.empty()) arguments.pop_front();
}

NESK::~NESK() {
    // The catalogue was made the process-wide one by configure; it dies with the builder.
    if (LogMessenger::Messages == &logMessages) LogMessenger::Messages = nullptr;
    loggerParams.conf.kill();
    loggerParams.unit.kill();
    loggerParams.messenger.kill();
    loggerParams.centre.kill();
}

std::string NESK::usage() const {
    std::string text =
        "NESK usage\n"
        "\n"
        "nesk [-c <configuration file>] <start> <end>\n"
        "  <start> is start date of build\n"
        "  <end>   is end date of build\n"
        "\n";
    if (!loggerParams.unit.isNull()) loggerParams.unit->debug(1, "Wrote USAGE to stdout.");
    return text;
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
    loggerParams.conf = SmartPointer<ConfReader>(new ConfReader(std::make_shared<ConfLogger>(loggerParams.centre)));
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
    if (!configureDirectory(loggerParams, "nesk.archive-dir", config.archiveDir,
                            "Archive directory not accessible."))
        return false;
    if (!configureDirectory(loggerParams, "Quelto.directories.temp", config.tempDir,
                            "Temp directory not accessible."))
        return false;

    // 10. to 16. The builder's own keys, all with defaults.
    config.readKeys(conf);
    if (config.logProcessing) processing.enable(loggerParams.conf.get());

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
        config.periodStart.set(fields);
        fields.date = endDate;
        config.periodEnd.set(fields);

        // The walk adds a day past the end, twice at most; it must stay inside the
        // 32-bit range of DateTime.
        if (config.periodEnd.getInternalTime() > 2147483647L - 3 * DaySeconds)
            throw TimeException(TimeException::TM_DATETIME,
                                "End date lies too close to the end of the time range.", __FILE__,
                                __LINE__);

        const TimeSpan oneDay(1, 0, 0, 0);
        const TimeSpan daySeconds(DaySeconds);
        config.periodStartGmt = config.periodStart;
        config.periodStartGmt.align(oneDay);
        while (config.periodStartGmt > config.periodStart) config.periodStartGmt -= daySeconds;
        config.periodEndGmt = config.periodEnd;
        config.periodEndGmt.align(oneDay);
        while (config.periodEndGmt < config.periodEnd) config.periodEndGmt += daySeconds;
        config.periodEndGmt += daySeconds;
        config.periodEnd += daySeconds;
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        log.fatal(8, Param() << e.getDetailedMessage());
        return false;
    }

    // 19. The period in the debug log.
    log.debug(1, "Period is: %s (1 day prior to specified date) to %s (not including)",
              Param() << config.periodStart.toString(false, false, false)
                      << config.periodEnd.toString(false, false, false));
    log.debug(1, "   GMT   : %s (1 day prior to specified date) to %s (not including)",
              Param() << config.periodStartGmt.toString(true, false, false)
                      << config.periodEndGmt.toString(true, false, false));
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

bool NESK::run() {
    Journal journal(loggerParams.unit.get());
    // The run's temporary files live in a directory of its own, removed when the run ends.
    RunDirectory runDirectory;
    std::string why;
    if (!runDirectory.create(config.tempDir, why)) {
        if (!loggerParams.unit.isNull()) {
            loggerParams.unit->fatal(6, Param() << config.tempDir);
            loggerParams.unit->debug(1, "%s", Param() << why);
        }
        return false;
    }
    Settings settings = config;
    settings.tempDir = runDirectory.path();
    DayDriver driver(settings, files, journal, processing);
    const bool complete = driver.run(quit);
    stopped = driver.interrupted();
    lastDay = driver.lastDayBuilt();
    return complete;
}

}  // namespace Quelto
