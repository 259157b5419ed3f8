/*
 * Looks up the archive directory in three steps, each with its own message: the path must be a
 * regular file, it must parse, and it must hold a non-empty DirName.
 */
#include "Config/ArchiveConfig.h"

#include <sys/stat.h>

#include "Config/ConfReader.h"

namespace Quelto {

bool ArchiveConfig::archiveDir(const std::string& confFile, std::string& dir, std::string& why) {
    struct stat st;
    if (stat(confFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "cannot read the configuration file \"" + confFile + "\"";
        return false;
    }
    ConfReader conf;
    if (!conf.buildDOM(confFile)) {
        why = "the configuration file \"" + confFile + "\" cannot be read or has a syntax error";
        return false;
    }
    // getDirName() leaves an empty value empty, so both checks are needed.
    if (conf.getDirName("nesk.archive-dir", dir) != 0 || dir.empty()) {
        why = "the configuration file \"" + confFile + "\" has no nesk.archive-dir (DirName)";
        return false;
    }
    return true;
}

}  // namespace Quelto
