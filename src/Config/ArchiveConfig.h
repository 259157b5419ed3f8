// The archive directory as the builder's configuration names it: the key
// "nesk.archive-dir" of a nesk.conf file, read with the builder's configuration reader (a
// relative directory is taken relative to the current directory, as the builder does).
#ifndef QUELTO_ARCHIVECONFIG_H
#define QUELTO_ARCHIVECONFIG_H

#include <string>

namespace Quelto {

class ArchiveConfig {
  public:
    // False, with `why`, when the file cannot be read or has no usable "nesk.archive-dir".
    static bool archiveDir(const std::string& confFile, std::string& dir, std::string& why);
};

}  // namespace Quelto

#endif
