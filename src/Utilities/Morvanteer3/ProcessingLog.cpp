/*
 * Writes lines to a file that the first accepted line opens. When a step on the way to opening
 * fails, that line is dropped and the next call tries again from the start.
 */
#include "Utilities/Morvanteer3/ProcessingLog.h"

#include <unistd.h>

#include "Config/ConfReader.h"
#include "File/FileUtils.h"
#include "Time/DateTime.h"
#include "Time/HostZone.h"

namespace Quelto {

std::string ProcessingLog::processingLogName(const std::string& directory) {
    std::string dir = directory;
    FileUtils::trimDirName(dir);
    // Runs on one host that start at the same time still get different names through the process
    // id.
    return dir + "/NESK-processing" + "-" + DateTime::toString(HostZone::wallClock(DateTime()), true, false) + "-" +
           std::to_string(static_cast<long>(getpid())) + ".log";
}

void ProcessingLog::logProc(const std::string& line) {
    if (!enabled) return;
    if (file.isClosed()) {
        if (!conf) return;
        std::string dir;
        if (conf->getDirName("Quelto.directories.log", dir) != 0) return;
        if (!FileUtils::verifyPath(dir)) return;
        if (!file.open(processingLogName(dir), 3)) return;
    }
    file.writeLine(line);
    file.flush();
}

}  // namespace Quelto
