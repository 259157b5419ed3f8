#include "Utilities/Morvanteer3/PartialSweep.h"

#include "File/FileSystem.h"
#include "File/RealFileSystem.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/DayBounds.h"

namespace Quelto {

int PartialSweep::sweep(FileSystem& files, const std::string& archiveDir, long first,
                        long end) {
    const std::string pattern = std::string(RealFileSystem::kTemporaryPrefix) + "*";
    int removed = 0;
    for (long day = first; day < end; day += 86400) {
        const std::string dir = DayBounds::dayDirectory(archiveDir, "tessalin", DateTime(day));
        for (const std::string& name : files.list(dir, pattern))
            if (files.remove(dir + name)) ++removed;
    }
    return removed;
}

}  // namespace Quelto
