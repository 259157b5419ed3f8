// Serialises the importers that write into one archive: an exclusive flock on
// "<archive>/.nesk-import.lock", held from take() until destruction. An importer merges a
// day's slice with what is already there, so two of them merging the same day at once
// would lose lines; with the lock they take turns. The kernel releases the lock however
// the holder ends; the file itself stays (it is empty and no reader pattern matches it).
#ifndef QUELTO_IMPORTLOCK_H
#define QUELTO_IMPORTLOCK_H

#include <string>

namespace Quelto {

class ImportLock {
  public:
    explicit ImportLock(const std::string& archiveDir);
    ~ImportLock();
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

    // Waits up to `timeoutSeconds` for the lock. False, with `why`, when it was not taken.
    bool take(int timeoutSeconds, std::string& why);

  private:
    std::string path;
    int fd = -1;
};

}  // namespace Quelto

#endif
