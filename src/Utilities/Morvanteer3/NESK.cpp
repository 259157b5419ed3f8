// The builder as main sees it: construction, the usage text, configuration and the run.
#include "Utilities/Morvanteer3/NESK.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>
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
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/PartialSweep.h"
#include "Utilities/Morvanteer3/RunDirectory.h"

namespace Quelto {

namespace {

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A failure found before the logger can report it, in the form of the echoed messages.
void complain(const std::string& text) { std::cerr << "nesk: ERROR: " << text << std::endl; }

// Reads a directory key, normalises it and makes sure it exists (creating it only when
// `create`). Logs fatal 4, 6 or 14 and writes `complaint` on standard error when it fails.
bool configureDirectory(const LoggerParams& params, const std::string& key, std::string& directory,
                        const char* complaint, bool create = true) {
    if (params.conf->getDirName(key, directory) != 0) {
        params.unit->fatal(4, Param() << key);
        return false;
    }
    FileUtils::correctSeparation(directory);
    FileUtils::completeDirName(directory);
    if (!create && !FileOps::isDir(directory)) {
        params.unit->fatal(14, Param() << directory << key);
        std::cerr << complaint << std::endl;
        return false;
    }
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

const char* const NESK::DateLimits = "1970-01-01 to 2038-01-15";

void NESK::signal_quit(int /*signalNumber*/) { quit = 1; }

NESK::NESK() : stopped(false) {}

NESK::NESK(int argc, char** argv) : NESK() {
    CmdLineParser::parse(argc, argv, arguments);
    if (!arguments.empty()) arguments.pop_front();
}

NESK::NESK(const CommandLine& line) : NESK() {
    checkOnly = line.mode() == CommandLine::Mode::CHECK;
    selection = line.selection();
    CmdLineArgument word;
    if (!line.confFile().empty()) {
        word.name = "c";
        word.value = line.confFile();
        arguments.push_back(word);
    }
    word.name.clear();
    for (const std::string& date : {line.start(), line.end()}) {
        if (date.empty()) continue;
        word.value = date;
        arguments.push_back(word);
    }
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
        "nesk [-v] [--shard I/N | --product NAME ...] [-c <configuration file>] <start> <end>\n"
        "nesk --check [-v] [--shard I/N | --product NAME ...] [-c <configuration file>]\n"
        "nesk --help | --version\n"
        "  <start> is start date of build\n"
        "  <end>   is end date of build (not before <start>)\n"
        "  Dates are YYYY-MM-DD or YYYYMMDD, 1970-01-01 to 2038-01-15.\n"
        "  --check reads the configuration, prints what it would use, builds nothing.\n"
        "  -v      prints the run summary per day and product on standard error.\n"
        "  --shard I/N builds the products whose name hashes to shard I of N;\n"
        "  --product NAME builds that product (repeatable). See nesk(1), SHARDS.\n"
        "Exit status: 0 built, 1 usage, configuration or build failure,\n"
        "             3 built, but no input file was found in the period.\n"
        "\n";
    if (!loggerParams.unit.isNull()) loggerParams.unit->debug(1, "Wrote USAGE to stdout.");
    return text;
}

DateT NESK::parseDateStrict(const std::string& text) {
    const DateT date = parseDateFields(text);
    // The walk runs a day past the end and must stay inside the 32-bit time range.
    if (std::make_tuple(date.year, date.month, date.day) > std::make_tuple(2038, 1, 15))
        throw TimeException(TimeException::TM_YEAR,
                            "Date out of range in \"" + text + "\" (" + DateLimits + ").",
                            __FILE__, __LINE__);
    return date;
}

DateT NESK::parseDateFields(const std::string& text) {
    DateT date;
    try {
        date = DateTime::toDate(text);
    } catch (TimeException& e) {
        // Fields past the end of the time range are a date outside the rule.
        if (e.getCode() != TimeException::TM_DATETIME) throw;
        throw TimeException(TimeException::TM_YEAR,
                            "Date out of range in \"" + text + "\" (" + DateLimits + ").",
                            __FILE__, __LINE__);
    }
    // toDate clamps a year, month or day out of range; the command line must name a real day,
    // so the texts it took the month and day from are checked here. The layout is toDate's:
    // four characters of year, an optional separator, two of month, an optional separator,
    // two of day. A part that is not all digits means "current", which toDate filled in.
    std::string yearText = text.substr(0, 4);
    int year = allDigits(yearText) ? std::atoi(yearText.c_str()) : date.year;
    if (year < 1970 || year > 2038)
        throw TimeException(TimeException::TM_YEAR, "Year out of range in \"" + text + "\" (" + DateLimits + ").",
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
    // Shards running side by side each write a log file of their own.
    loggerParams.logFile = selection.logFileName(loggerParams.logFile);
    loggerParams.application = 23;
    loggerParams.module = 27;

    // 2. Logging chain.
    if (!FileOps::exists(SystemInfo::getStorePath())) {
        complain("Settings store \"" + SystemInfo::getStorePath() +
                 "\" (QUELTO_CONF) does not exist.");
        return false;
    }
    if (!LoggerSetup::setupLogger(loggerParams) || loggerParams.unit.isNull()) {
        complain("Logging cannot be set up from the settings store \"" +
                 SystemInfo::getStorePath() + "\" (key \"LogDir\" or the log file).");
        return false;
    }
    const LoggerUnit& log = *loggerParams.unit;

    // 3. Configuration reader.
    loggerParams.conf = SmartPointer<ConfReader>(new ConfReader(std::make_shared<ConfLogger>(loggerParams.centre)));
    if (loggerParams.conf.isNull()) return false;
    ConfReader& conf = *loggerParams.conf;

    // 4. Configuration file: "-c <file>" in first position, else nesk.conf in the
    //    configuration directory of the system information store.
    bool named = false;
    if (!arguments.empty() && arguments.front().name == "c") {
        confFile = arguments.front().value;
        arguments.pop_front();
        named = true;
    } else {
        std::string dir;
        if (SystemInfo::getSystemInfo("ConfigurationDir", dir) != 0) {
            complain("The settings store \"" + SystemInfo::getStorePath() +
                     "\" has no \"ConfigurationDir\" and no \"-c\" was given.");
            return false;
        }
        FileUtils::correctSeparation(dir);
        FileUtils::completeDirName(dir);
        confFile = dir + "nesk.conf";
    }

    // 5. The file must parse to its end; only a default file that does not exist at all
    //    leaves every key at its default.
    conf.setStrict(true);
    if (!conf.buildDOM(confFile)) {
        if (named || FileOps::exists(confFile)) {
            log.fatal(13, Param() << confFile << conf.problem());
            return false;
        }
        log.warning(15, Param() << confFile);
    }

    // 6. Catalogue and logging keys; "--check" insists on a catalogue it can read.
    if (!loadMessages() && checkOnly) return false;
    LogMessenger::setLogMessages(logMessages);
    LoggerSetup::configureLogger(loggerParams);

    // 7. Debug level.
    long level = 0;
    conf.getInteger("nesk.log.debug-level", level);
    LoggerUnit::setGlobalDebugLevel(static_cast<int>(level < 0 || level > 5 ? -1 : level));
    long dumpLimit = DebugDump::limit();
    conf.getInteger("nesk.log.dump-limit", dumpLimit);
    DebugDump::setLimit(dumpLimit);

    // 8., 9. Directories.
    if (!configureDirectory(loggerParams, "nesk.archive-dir", config.archiveDir,
                            "Archive directory not accessible.", false))
        return false;
    if (!configureDirectory(loggerParams, "Quelto.directories.temp", config.tempDir,
                            "Temp directory not accessible."))
        return false;

    // 10. to 16. The builder's own keys, all with defaults.
    config.readKeys(conf);
    if (config.logProcessing) processing.enable(loggerParams.conf.get());

    if (checkOnly) return true;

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
        if (std::make_tuple(endDate.year, endDate.month, endDate.day) <
            std::make_tuple(startDate.year, startDate.month, startDate.day)) {
            log.fatal(16, Param() << DateTime::toString(endDate, false)
                                  << DateTime::toString(startDate, false));
            return false;
        }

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

    // 19. The period in the debug log; the note only when the GMT walk starts a day early.
    const char* const note =
        config.periodStartGmt < config.periodStart ? " (1 day prior to specified date)" : "";
    log.debug(1, "Period is: %s to %s (not including)",
              Param() << config.periodStart.toString(false, false, false)
                      << config.periodEnd.toString(false, false, false));
    log.debug(1, "   GMT   : %s%s to %s (not including)",
              Param() << config.periodStartGmt.toString(true, false, false) << note
                      << config.periodEndGmt.toString(true, false, false));
    return true;
}

bool NESK::loadMessages() {
    if (loggerParams.unit.isNull() || loggerParams.conf.isNull()) return false;
    const LoggerUnit& log = *loggerParams.unit;
    log.debug(1, "Loading log messages...");
    std::string dir;
    if (loggerParams.conf->getDirName("Quelto.directories.conf", dir) != 0) {
        log.error(4, Param() << "Quelto.directories.conf");
        return false;
    }
    MessageStatus status = logMessages.loadMessages(dir, "nesk,configuration");
    if (!status.ok) {
        log.error(5, Param() << status.error);
        return false;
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
    return true;
}

bool NESK::lockRun(std::string& refusal) {
    if (!locks.take(files, config, selection, refusal)) return false;
    if (!loggerParams.unit.isNull() && !selection.everything())
        loggerParams.unit->debug(1, "Building %s; products locked up front: %i",
                                 Param() << selection.describe()
                                         << static_cast<unsigned long>(locks.products().size()));
    return true;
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
    // What runs that died left half-written goes before anything is written.
    // A build of some products shares the run lock with other such builds: it removes only
    // the partial files of the products it holds.
    const long periodStart = config.periodStartGmt.getInternalTime();
    std::function<bool(const std::string&)> owned;
    if (!selection.everything()) {
        const std::vector<std::string> held = locks.products();
        owned = [held](const std::string& product) {
            return std::binary_search(held.begin(), held.end(), product);
        };
    }
    const int swept =
        PartialSweep::sweep(files, config.archiveDir,
                            std::max(0L, periodStart - PartialSweep::kDaysBefore * 86400L),
                            config.periodEndGmt.getInternalTime(), owned);
    if (swept > 0 && !loggerParams.unit.isNull())
        loggerParams.unit->debug(1, "Removed %i partial files left by an interrupted run.",
                                 Param() << swept);
    Settings settings = config;
    settings.tempDir = runDirectory.path();
    DayDriver driver(settings, files, journal, processing);
    if (dayListener) driver.onDayBuilt(dayListener);
    if (!selection.everything()) driver.select(selection, &locks);
    const bool complete = driver.run(quit);
    stopped = driver.interrupted();
    lastDay = driver.lastDayBuilt();
    runSummary = driver.summary();
    const LoggerUnit* log = loggerParams.unit.get();
    if (log) {
        for (const RunSummary::Day& day : runSummary.entries()) {
            log->notice(19, Param() << RunSummary::line(day));
            for (const auto& product : day.perProduct)
                log->notice(19, Param() << RunSummary::line(day, product.first, product.second));
        }
        if (noInput()) log->warning(17);
    }
    return complete;
}

std::string NESK::checkReport() const {
    std::string logDir;
    if (!loggerParams.conf.isNull())
        loggerParams.conf->getDirName("Quelto.directories.log", logDir);
    std::string catalogue;
    if (!loggerParams.conf.isNull())
        loggerParams.conf->getDirName("Quelto.directories.conf", catalogue);
    std::string text;
    text += "settings store: " + SystemInfo::getStorePath() + "\n";
    text += "configuration file: " + confFile + "\n";
    text += "archive directory: " + config.archiveDir + "\n";
    text += "temporary directory: " + config.tempDir + "\n";
    text += "log directory: " + logDir + "\n";
    text += "log file: " + loggerParams.logFile + "\n";
    text += "message catalogue directory: " + catalogue + "\n";
    text += "debug level: " + std::to_string(LoggerUnit::getGlobalDebugLevel()) + "\n";
    text += std::string("compress: ") + (config.compress ? "yes" : "no") + "\n";
    text += std::string("log processing: ") + (config.logProcessing ? "yes" : "no") + "\n";
    text += std::string("force lower-case user: ") + (config.forceLowerUser ? "yes" : "no") + "\n";
    text += std::string("force lower-case host: ") + (config.forceLowerHost ? "yes" : "no") + "\n";
    text += "maximum poll time: " + std::to_string(config.maxPollTime) + " s\n";
    text += "products: " + selection.describe() + "\n";
    return text;
}

}  // namespace Quelto
