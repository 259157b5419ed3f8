/*
 * Implements plain file access on top of a lower-level file object, turning its results into
 * FileException codes. open picks the path and basic mode, the transfer methods check access and
 * update position, and close or abort ends the session. For writing, prepareWrite may direct
 * output to a temporary file, which close commits under the lock and abort discards. A failed
 * write is remembered in writeFailed, so that close does not commit incomplete output.
 */
#include "File/FilePlain.h"

#include <cstring>

#include "Exception/FileException.h"
#include "File/FileOps.h"
#include "File/LockFile.h"

namespace Quelto {

FilePlain::FilePlain(const std::string& name) : FileBase(name, 0) {}

// Destroying an open writer closes it and thereby commits its output; call abort first to drop it.
FilePlain::~FilePlain() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the real file keeps its previous content.
    }
}

void FilePlain::open(short mode) {
    if (!closed) throw FileException(FileException::FL_IS_OPEN, fileName, __FILE__, __LINE__);
    checkAccess(mode);
    bool read = mode & ACCESS_READ;
    bool write = mode & ACCESS_WRITE;
    // Determined before prepareWrite runs, so it describes the state before this session.
    existedBefore = FileOps::exists(fileName);
    // Only pure reading needs an existing file; modes that include writing may create it.
    if (read && !write && !existedBefore) {
        throw FileException(FileException::FL_EXISTS_NOT, fileName + "-->File does not exist.",
                            __FILE__, __LINE__);
    }
    tmpInUse = false;
    std::string streamPath = fileName;
    if (write) streamPath = prepareWrite(mode, !(mode & ACCESS_UNSAFE), __FILE__, __LINE__);

    int basicMode;
    // Combined modes are tested before the single ones, which would match them too. If append and
    // truncate are both set with read and write, append wins.
    if (read && write && (mode & ACCESS_APPEND)) {
        basicMode = FA_READ_WRITE_APPEND;
    } else if (read && write && (mode & ACCESS_TRUNCATE)) {
        basicMode = FA_READ_WRITE_TRUNCATE;
    } else if (read && write) {
        basicMode = FA_READ_WRITE;
    } else if (write && (mode & ACCESS_APPEND)) {
        basicMode = FA_APPEND;
    } else if (write) {
        basicMode = FA_WRITE;
    } else {
        basicMode = FA_READ;
    }

    if (!file.open(streamPath, basicMode)) {
        try {
            cleanUp();
        } catch (FileException&) {
            // The failed opening is the one to report.
        }
        throw FileException(FileException::FL_CANNOT_OPEN, fileName, __FILE__, __LINE__);
    }
    // State changes only after a successful opening, so a failed one leaves the object closed and
    // ready for another try.
    closed = false;
    accessMode = mode;
    endOfFile = false;
    // Appending starts at the write position the file reports, other modes at 0.
    position = (mode & ACCESS_APPEND) ? file.getPos(FILE_WRITE) : 0;
}

void FilePlain::close() {
    if (closed) return;
    bool written = file.close();
    // Marked closed before anything below can throw; otherwise the destructor would run the whole
    // close again.
    markClosed();
    // A failed close counts in any case. An earlier failed write counts when a temporary file is
    // in use, since that can still be thrown away.
    if (!written || (writeFailed && tmpInUse)) {
        // Output that never reached the disk must not replace the real file.
        discardWrite();
        try {
            releaseLock(__FILE__, __LINE__);
        } catch (FileException&) {
        }
        throw FileException(FileException::FL_CANNOT_CLOSE,
                            fileName + " - BFile error: " + std::to_string(file.getLastError()),
                            __FILE__, __LINE__);
    }
    // The replacement is committed while the lock is still held, so that no other writer
    // can start from the old content in between.
    try {
        commitTemporary("Failed to update the file \"" + fileName + "\"", __FILE__, __LINE__);
    } catch (FileException&) {
        try {
            releaseLock(__FILE__, __LINE__);
        } catch (FileException&) {
        }
        throw;
    }
    // The replacement is already done here, so an exception from unlocking does not undo it.
    releaseLock(__FILE__, __LINE__);
}

void FilePlain::abort() {
    if (closed) return;
    file.close();
    markClosed();
    bool unlockFailed = false;
    try {
        releaseLock(__FILE__, __LINE__);
    } catch (FileException&) {
        // Only remembered, so that the written data is discarded before the failure is reported.
        unlockFailed = true;
    }
    discardWrite();
    if (unlockFailed) {
        throw FileException(FileException::FL_CANNOT_UNLOCK, fileName, __FILE__, __LINE__);
    }
}

void FilePlain::throwWrite(int line) {
    // Tells a later close not to commit the temporary file.
    writeFailed = true;
    throw FileException(FileException::FL_WRITE,
                        fileName + " - BFile error: " + std::to_string(file.getLastError()) +
                            " - Access: " + std::to_string(file.getAccessMode()),
                        __FILE__, line);
}

// Reads into a string first and copies what arrived, so the result can be less than n near the
// end. The buffer needs room for n bytes.
unsigned long FilePlain::read(char* buffer, unsigned long n) {
    std::string data;
    read(data, n);
    std::memcpy(buffer, data.data(), data.size());
    return static_cast<unsigned long>(data.size());
}

bool FilePlain::read(std::string& out, unsigned long n) {
    checkRead(__FILE__, __LINE__);
    if (file.atEof(FILE_READ)) {
        throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    }
    // Caps the unsigned count at the largest signed value; a larger one would turn negative.
    long long want = n > 0x7FFFFFFFFFFFFFFFul ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(n);
    bool complete = file.read(out, want);
    // A short read without an error is just the end of the file: `out` keeps the rest and the
    // result is false. With 10 bytes left, asking for 16 gives 10 and false.
    if (!complete && file.getLastError() != 0) {
        throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    }
    position = file.getPos(FILE_READ);
    return complete;
}

unsigned long FilePlain::write(const char* buffer, unsigned long n) {
    checkWrite(__FILE__, __LINE__);
    long long count = n > 0x7FFFFFFFFFFFFFFFul ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(n);
    // Failure leaves by exception, so a normal return means all n bytes were accepted.
    if (!file.write(buffer, count)) throwWrite(__LINE__);
    position = file.getPos(FILE_WRITE);
    return n;
}

bool FilePlain::write(const std::string& data) {
    return write(data.data(), static_cast<unsigned long>(data.size())) == data.size();
}

std::string FilePlain::readLine() {
    std::string line;
    readLineInto(line);
    return line;
}

void FilePlain::readLineInto(std::string& line) {
    checkRead(__FILE__, __LINE__);
    if (file.atEof(FILE_READ)) {
        throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    }
    file.readLineInto(line);
    // readLineInto gives no result that is used here, so the last error decides whether the line
    // counts.
    if (file.getLastError() != 0) {
        throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    }
    position = file.getPos(FILE_READ);
}

void FilePlain::writeLine(const std::string& line) { write(line + "\n"); }

void FilePlain::flush() {
    checkWrite(__FILE__, __LINE__);
    if (!file.flush()) throw FileException(FileException::FL_FLUSH, fileName, __FILE__, __LINE__);
}

long long FilePlain::seek(long long offset, FileOffsetT from) {
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, __FILE__, __LINE__);
    FilePosBase base = from == OFFSET_BEGIN     ? POS_BEGIN
                       : from == OFFSET_CURRENT ? POS_CURRENT
                       : from == OFFSET_END     ? POS_END
                                                : static_cast<FilePosBase>(-1);
    // A file open one way moves that position alone; one open both ways asks for both.
    FileOperation op = !(accessMode & ACCESS_WRITE)  ? FILE_READ
                       : !(accessMode & ACCESS_READ) ? FILE_WRITE
                                                     : FILE_BOTH;
    if (!file.seek(offset, base, op)) {
        throw FileException(FileException::FL_POSITION, fileName, __FILE__, __LINE__);
    }
    return getPos();
}

long long FilePlain::getPos() {
    // After closing, the last known position is returned without asking the file.
    if (closed) return position;
    bool read = accessMode & ACCESS_READ;
    bool write = accessMode & ACCESS_WRITE;
    // With reading and writing combined, FILE_LAST selects which position is reported.
    position = file.getPos(read && write ? FILE_LAST : read ? FILE_READ : FILE_WRITE);
    return position;
}

bool FilePlain::atEOF() { return file.atEof(FILE_READ); }

}  // namespace Quelto
