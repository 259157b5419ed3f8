#include "File/LockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <random>

#include "Exception/TimeException.h"
#include "File/FileOps.h"

namespace Quelto {

namespace {

// Reads one line of a lock file; false when the line is empty and the file reports an
// error or its end (a truncated lock file).
bool readLockLine(BasicFile& file, std::string& line) {
    line = file.readLine();
    return !(line.empty() && (file.getLastError() != 0 || file.atEof(FILE_READ)));
}

}  // namespace

std::string LockFile::makeId() {
    // The generator is seeded with the current time mixed with the process id and a
    // per-process count, so that two holders created in the same second (in one process
    // or in two) never share an identifier and mistake each other's lock for their own.
    static unsigned long counter = 0;
    unsigned long seed = static_cast<unsigned long>(std::time(nullptr));
    seed ^= static_cast<unsigned long>(::getpid()) << 20;
    seed ^= ++counter * 2654435761ul;
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
    std::string id = DateTime::toString(DateTime().getTime(), true, false);
    for (int i = 0; i < 10; ++i) id += static_cast<char>(' ' + generator() % 94);
    return id;
}

LockFile::LockFile(const std::string& name)
    : fileName(name), myId(makeId()), locked(false), fileExisted(false), heldOpen(false) {
    fileExisted = FileOps::exists(fileName);
    try {
        queryLock();
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        throw;
    }
}

LockFile::~LockFile() = default;

void LockFile::queryLock() {
    locked = true;
    heldOpen = false;
    const std::string name = getLockName();
    if (!FileOps::exists(name)) {
        locked = false;
        return;
    }
    BasicFile file;
    if (!file.open(name, FA_READ)) return;
    std::string line;
    try {
        if (!readLockLine(file, line)) return;
        creationTime = DateTime(DateTime::toDateTime(line));
        if (!readLockLine(file, line)) return;
        timeOut = DateTime(DateTime::toDateTime(line));
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        throw;
    }
    if (!readLockLine(file, line)) return;
    ownerId = line;
    if (!readLockLine(file, line)) return;
    heldOpen = line == "original";
    file.close();
}

// A lock already held (by another holder as found at construction) keeps its recorded
// times, so that a failed attempt does not make an expired foreign lock look valid.
bool LockFile::lock(DateTime& until, bool holdFile) {
    if (locked) return false;
    creationTime = DateTime();
    timeOut = until;
    return lockIt(holdFile);
}

bool LockFile::lock(TimeSpan& span, bool holdFile) {
    if (locked) return false;
    creationTime = DateTime();
    timeOut = creationTime + span;
    return lockIt(holdFile);
}

bool LockFile::unLock() { return unLockIt(); }

bool LockFile::lockIt(bool holdFile) {
    if (locked) return false;
    const std::string name = getLockName();
    // Created exclusively: of two holders that both found no lock, only one gets it.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    if (!lockFile.open(name, FA_WRITE)) {
        FileOps::remove(name);
        return false;
    }
    bool written = lockFile.writeLine(creationTime.toString(true, true, false)) &&
                   lockFile.writeLine(timeOut.toString(true, true, false)) &&
                   lockFile.writeLine(myId) &&
                   lockFile.writeLine(holdFile ? "original" : "missing") && lockFile.flush();
    if (!written) {
        lockFile.close();
        FileOps::remove(name);
        return false;
    }
    if (holdFile && !protectedFile.open(fileName, FA_APPEND)) {
        lockFile.close();
        FileOps::remove(name);
        return false;
    }
    locked = true;
    ownerId = myId;
    heldOpen = holdFile;
    return true;
}

bool LockFile::unLockIt() {
    if (!locked) return true;
    const std::string name = getLockName();
    if (ownerId != myId) {
        // Another holder's lock: respected until its time-out, then broken.
        if (DateTime() < timeOut) return false;
        if (!FileOps::remove(name) && FileOps::exists(name)) return false;
    } else {
        if (heldOpen) protectedFile.close();
        lockFile.close();
        FileOps::remove(name);
    }
    locked = false;
    return true;
}

}  // namespace Quelto
