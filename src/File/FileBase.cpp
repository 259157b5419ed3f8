/*
 * Supplies what file implementations share: path queries, access checks, and the protocol that
 * replaces a file through a lock and a temporary copy. The order of calls matters, as in FileGZ:
 * prepareWrite locks and names the path to open, cleanUp undoes an opening that failed, and close
 * runs commitTemporary before releaseLock. These steps pass state through lock, existedBefore and
 * tmpInUse, so a wrong value there can delete or keep the wrong file.
 */
#include "File/FileBase.h"

#include <new>

#include "Exception/FileException.h"
#include "Exception/TimeException.h"
#include "File/FileOps.h"
#include "File/FileUtils.h"
#include "File/LockFile.h"
#include "Time/DateTime.h"

namespace Quelto {

TimeSpan FileBase::DefaultTimeOut;

FileBase::FileBase(const std::string& name, int fileType)
    : fileName(name),
      tmpInUse(false),
      accessMode(0),
      type(fileType),
      position(0),
      endOfFile(false),
      closed(true),
      timeOut(DefaultTimeOut.isNull() ? TimeSpan(30) : DefaultTimeOut),
      existedBefore(false),
      writeFailed(false) {}

FileBase::~FileBase() = default;

long long FileBase::getPos() { return position; }

bool FileBase::atEOF() { return endOfFile; }

std::string FileBase::getPath() const { return FileUtils::getDirName(fileName); }

std::string FileBase::getDirName() const { return FileUtils::getDirName(fileName); }

std::string FileBase::getBaseName() const { return FileUtils::getBaseName(fileName); }

std::string FileBase::getSuffix() const { return FileUtils::getSuffix(fileName); }

void FileBase::setDefaultTimeOut(const TimeSpan& span) { DefaultTimeOut = span; }

TimeSpan FileBase::getDefaultTimeOut() { return DefaultTimeOut; }

bool FileBase::exists() const { return FileUtils::exists(fileName); }

uint32_t FileBase::getFileSize() const { return FileUtils::getFileSize(fileName); }

// A mode of several bits needs all of them: asking for 3 (read and write) on a file opened with 2
// gives 2, not 3, hence false.
bool FileBase::hasAccess(short mode) const { return (accessMode & mode) == mode; }

bool FileBase::rename(const std::string& newName) {
    return FileUtils::rename(fileName, newName, false);
}

// Read with append (17) and write with truncate and append (22) are refused; write with append
// (18) passes.
void FileBase::checkAccess(short mode) const {
    bool read = mode & ACCESS_READ;
    bool write = mode & ACCESS_WRITE;
    bool illegal =
        (!read && !write) ||
        (read && !write && (mode & (ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_APPEND))) ||
        ((mode & ACCESS_TRUNCATE) && (mode & ACCESS_APPEND));
    if (illegal) throw FileException(FileException::FL_ACCESS_COMB, fileName, __FILE__, __LINE__);
}

void FileBase::releaseLock(const char* source, int line) {
    if (!lock) return;
    if (lock->isLocked() && !lock->unLock()) {
        // Dropped before the throw, so a second releaseLock returns at once instead of failing
        // again.
        lock.reset();
        throw FileException(FileException::FL_CANNOT_UNLOCK, fileName, source, line);
    }
    lock.reset();
}

std::string FileBase::prepareWrite(short mode, bool holdFile, const char* source, int line) {
    existedBefore = FileOps::exists(fileName);
    writeFailed = false;
    if (!(mode & ACCESS_NOLOCK)) {
        // The lock is taken before the ".tmp" file is touched: a ".tmp" file found while
        // another writer holds the lock is that writer's work in progress.
        LockFile* created = nullptr;
        try {
            // The nothrow form turns only a failed allocation into null; an exception of the
            // LockFile constructor still comes through.
            created = new (std::nothrow) LockFile(fileName);
        } catch (TimeException& e) {
            e.addLocation(source, line);
            throw;
        }
        if (!created) throw FileException(FileException::FL_MEM, fileName, source, line);
        lock.reset(created);
        if (lock->isLocked() && !lock->unLock()) {
            lock.reset();
            throw FileException(FileException::FL_IS_LOCKED, fileName, source, line);
        }
        if (!lock->lock(timeOut, holdFile)) {
            lock.reset();
            throw FileException(FileException::FL_CANNOT_LOCK, fileName, source, line);
        }
    }
    // Lines appended in place stay when a later write fails: removing a file new to this
    // writer would lose every line that did reach it (a log on a full disk, for instance).
    if ((mode & ACCESS_UNSAFE) && (mode & ACCESS_APPEND)) existedBefore = true;
    // tmpInUse is not set on this path, which makes commitTemporary a no-op and keeps discardWrite
    // away from any ".tmp" file.
    if (mode & ACCESS_UNSAFE) return fileName;
    std::string tmp = tmpName();
    if (existedBefore) {
        if (!FileUtils::copy(fileName, tmp, true)) {
            try {
                cleanUp();
            } catch (FileException&) {
                // The copy failure is the one to report.
            }
            throw FileException(FileException::FL_CANNOT_COPY, fileName, source, line);
        }
    } else {
        // A leftover of an earlier, interrupted writer of a file that is gone.
        FileOps::remove(tmp);
    }
    // From here on cleanUp and discardWrite remove the ".tmp" file, so this must be set before the
    // caller tries to open the stream.
    tmpInUse = true;
    return tmp;
}

void FileBase::cleanUp() {
    bool unlockFailed = false;
    // The failure is only remembered here, because throwing at once would skip discardWrite.
    if (lock && lock->isLocked() && !lock->unLock()) unlockFailed = true;
    lock.reset();
    discardWrite();
    if (unlockFailed)
        throw FileException(FileException::FL_CANNOT_UNLOCK, fileName, __FILE__, __LINE__);
}

void FileBase::discardWrite() {
    // Depends on existedBefore from the current opening: a stale false would delete a file that
    // was there before.
    if (!existedBefore && FileOps::exists(fileName)) FileOps::remove(fileName);
    if (tmpInUse) FileOps::remove(tmpName());
    tmpInUse = false;
}

// Ten attempts have nine pauses between them, about 18 seconds in the worst case. After the last
// failure tmpInUse stays true and the ".tmp" file stays on disk.
void FileBase::commitTemporary(const std::string& failText, const char* source, int line) {
    if (!tmpInUse) return;
    const int attempts = 10;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (FileOps::rename(tmpName(), fileName, true)) {
            tmpInUse = false;
            return;
        }
        if (attempt < attempts) DateTime::wait(TimeSpan(2));
    }
    throw FileException(FileException::FL_RENAME, failText, source, line);
}

// Clears accessMode, so a caller that still needs the mode must read it first, as FileGZ::close
// does.
void FileBase::markClosed() {
    closed = true;
    accessMode = 0;
    position = 0;
}

void FileBase::checkRead(const char* source, int line) const {
    // Tested before the access bits: a closed file has mode 0 and would otherwise be reported as
    // FL_CANNOT_READ.
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, source, line);
    if (!(accessMode & ACCESS_READ)) {
        throw FileException(FileException::FL_CANNOT_READ, fileName, source, line);
    }
}

void FileBase::checkWrite(const char* source, int line) const {
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, source, line);
    if (!(accessMode & ACCESS_WRITE)) {
        throw FileException(FileException::FL_CANNOT_WRITE, fileName, source, line);
    }
}

}  // namespace Quelto
