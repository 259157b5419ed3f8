// The advisory lock on a file: a second file, the protected name followed by ".lock",
// holding four lines: creation time and time-out (DateTime::toString(true, true, false)),
// the holder's identifier, and "original" (the holder keeps the protected file open) or
// "missing". The state is read from disk only by the constructor (queryLock); a lock
// found there counts as held until unLock breaks it after its time-out. lock creates the
// lock file exclusively, so that of two processes that both found no lock only one gets
// it. Unreadable or truncated lock files count as locked; a time line that does not parse
// throws TimeException from the constructor. The destructor does not unlock.
#ifndef QUELTO_LOCKFILE_H
#define QUELTO_LOCKFILE_H

#include <string>

#include "File/BasicFile.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"

namespace Quelto {

class LockFile {
  public:
    explicit LockFile(const std::string& fileName);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Reads the lock file's state (see the class comment).
    void queryLock();
    // Valid until `timeOut`; with `holdFile` the protected file is kept open (created when
    // missing, its content untouched) while the lock is held. False, with the recorded
    // times unchanged, while a lock is held.
    bool lock(DateTime& timeOut, bool holdFile);
    // Valid for `span` from now.
    bool lock(TimeSpan& span, bool holdFile);
    // Releases this object's lock, or breaks another holder's lock once it has expired.
    bool unLock();

    bool isLocked() const { return locked; }
    bool existed() const { return fileExisted; }
    DateTime getTimeOut() const { return timeOut; }
    DateTime getCreationTime() const { return creationTime; }
    const std::string& getOwnerId() const { return ownerId; }
    const std::string& getId() const { return myId; }
    std::string getLockName() const { return fileName + ".lock"; }

  private:
    bool lockIt(bool holdFile);
    bool unLockIt();
    static std::string makeId();

    BasicFile protectedFile;
    BasicFile lockFile;
    std::string fileName;
    DateTime creationTime;
    DateTime timeOut;
    std::string ownerId;
    std::string myId;
    bool locked;
    bool fileExisted;
    bool heldOpen;
};

}  // namespace Quelto

#endif
