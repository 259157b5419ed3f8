// The build driver: walks the period one GMT day at a time, reads the day's input files into
// the temporary store, then loads, corrects and processes each product's stream.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "Exception/FileException.h"
#include "File/FileUtils.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

const long DaySeconds = 86400;

// Closes and deletes the day's temporary files when the day ends, also when an exception
// leaves the day early, so that no temporary file outlives its day.
class TempFilesCleanup {
  public:
    explicit TempFilesCleanup(NESK& nesk) : nesk(nesk) {}
    ~TempFilesCleanup() {
        for (auto& entry : nesk.tempFiles) {
            if (entry.second.isNull()) continue;
            std::string name = entry.second->getFileName();
            try {
                entry.second->close();
            } catch (...) {
                // The file is deleted anyway; a failed close loses nothing of the archive.
            }
            FileUtils::remove(name, true);
        }
        nesk.tempFiles.clear();
        nesk.rejectedProducts.clear();
    }

  private:
    NESK& nesk;
};

// The listing of a directory that exists but cannot be read is empty, like that of a missing
// one; only the first means that the day's input is out of reach.
bool unreadableDirectory(const std::string& dir) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) return errno != ENOENT;
    DIR* handle = S_ISDIR(info.st_mode) ? opendir(dir.c_str()) : nullptr;
    if (handle == nullptr) return true;
    closedir(handle);
    return false;
}

}  // namespace

std::string NESK::dayDirectory(const std::string& archiveDir, const std::string& sub,
                               const DateTime& day) {
    DateT date = day.getDate();
    return archiveDir + sub + "/" + std::to_string(date.year) + "/" + std::to_string(date.month) +
           "/" + std::to_string(date.day) + "/";
}

long NESK::localMidnightAtOrBefore(long t) {
    // The host's rules (TZ), not the zone the last debug-log file made current.
    std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return t - t % DaySeconds;
    const long offset = local.tm_gmtoff;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    if (midnight != static_cast<std::time_t>(-1) && midnight <= when && when - midnight <= 90000)
        return static_cast<long>(midnight);
    // No usable answer from the zone rules: the offset at t, as for a day of 24 hours.
    return (t + offset) - (t + offset) % DaySeconds - offset;
}

long NESK::localMidnightAfter(long t) {
    // A local day lasts 23 to 25 hours, so 26 hours after the midnight at or before t lies
    // inside the local day that follows it.
    return localMidnightAtOrBefore(localMidnightAtOrBefore(t) + DaySeconds + 7200);
}

void NESK::setDayBounds(const DateTime& day) {
    dayStart = day.getInternalTime();
    dayEnd = dayStart + DaySeconds;
    // East of GMT the local day is the one whose midnight falls inside the GMT day; at or
    // west of GMT it is the one under way at the GMT midnight.
    long tz = static_cast<long>(day.getTimeZone(false)) * 60;
    long local = localMidnightAtOrBefore(dayStart);
    if (tz > 0 && local < dayStart) local = localMidnightAfter(dayStart);
    localDayStart = local;
    localDayEnd = localMidnightAfter(localDayStart);
}

bool NESK::run() {
    const LoggerUnit& log = *loggerParams.unit;
    log.notice(1);
    logProc("Processing " + periodStartGmt.toString(true, false, false) + " to " +
            periodEndGmt.toString(true, false, false));

    DateTime day(periodStartGmt);
    while (day < periodEndGmt) {
        if (quit) {
            interrupted = true;
            break;
        }
        buildDay(day);
        lastDayBuilt = day.toString(true, false, false);
        day.add(0, 0, 1);
    }
    if (!interrupted && quit) interrupted = true;
    // Finish the event archives while the log can still report a failure.
    closeEventFiles();

    if (interrupted)
        logProc("Stopped by a signal; last day built: " +
                (lastDayBuilt.empty() ? std::string("none") : lastDayBuilt));
    else
        logProc("Completed!");
    return !incomplete;
}

void NESK::buildDay(const DateTime& day) {
    const LoggerUnit& log = *loggerParams.unit;
    setDayBounds(day);
    if (LoggerUnit::getGlobalDebugLevel() > 3) {
        log.debug(4, "Processing period from %s to %s",
                  Param() << DateTime(dayStart).toString(true, false, false)
                          << DateTime(dayEnd).toString(true, false, false));
    }

    std::string dayText = day.toString(true, false, false);
    logProc("Time: " + dayText);

    std::string pollerDir = dayDirectory(archiveDir, "tessalin", day);
    std::string logDir = dayDirectory(archiveDir, "zaldor2", day);
    std::vector<DirEntryT> pollerFiles = FileUtils::readDirSorted(pollerDir, "LMSTAT-*.in*");
    std::vector<DirEntryT> logFiles = FileUtils::readDirSorted(logDir, "*-*.in*");

    logProc("Tessalin file(s) for this time: " + std::to_string(pollerFiles.size()));
    logProc("Zaldor file(s) for this time   : " + std::to_string(logFiles.size()));
    if (LoggerUnit::getGlobalDebugLevel() > 3) {
        log.debug(4, "Time=%s", Param() << dayText);
        log.debug(4, "Got %i tessalin file(s)",
                  Param() << static_cast<unsigned long>(pollerFiles.size()));
        log.debug(4, "Got %i zaldor file(s)",
                  Param() << static_cast<unsigned long>(logFiles.size()));
    }
    for (const std::string& dir : {pollerDir, logDir}) {
        if (unreadableDirectory(dir)) {
            incomplete = true;
            log.error(3, Param() << ("Cannot read directory \"" + dir + "\""));
        }
    }
    if (pollerFiles.empty() && logFiles.empty()) return;

    TempFilesCleanup cleanup(*this);
    for (const DirEntryT& entry : pollerFiles) parseTessalin(pollerDir + entry.name);
    for (const DirEntryT& entry : logFiles) parseZaldor(logDir + entry.name);

    for (auto& entry : tempFiles) {
        if (entry.second.isNull()) continue;
        try {
            entry.second->close();
        } catch (FileException& e) {
            // Records that never reached the disk are missing from the day's stream.
            incomplete = true;
            log.error(3, Param() << e.getDetailedMessage());
        }
    }

    log.debug(3, "Processing data...");
    for (auto& entry : tempFiles) {
        const std::string& product = entry.first;
        log.debug(4, "Processing product \"%s\"...", Param() << product);
        if (products.find(product) == products.end())
            products.insert(std::make_pair(product, ProductCache()));
        EventList events;
        if (loadTemp(product, events)) {
            debugStatus(product);
            debugEventStream("Loaded", product, events);
            correctEvents(product, events);
            process(product, events);
        }
        products[product].zeroCandidates.clear();
    }
    // A file kept open for a return to the day before is finished with the day.
    closeEarlierEventFiles();
}

}  // namespace Quelto
