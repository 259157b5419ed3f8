/*
 * Reads and writes one file through a binary stream while keeping separate read and write
 * positions. A file stream has a single position for both directions, so prepareRead and
 * prepareWrite move it whenever lastOp shows that it may stand elsewhere; FILE_BOTH forces that
 * move. The size is taken at opening and grows with writes; it bounds readLineInto and drives the
 * eof flag. Operations check that the file is open before they check the access mode, and leave
 * the cause of such a failure in lastError.
 */
#include "File/BasicFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Quelto {

namespace {

// Error numbers for failures that have no system error behind them.
const int ERR_CLOSED = EBADF;
const int ERR_NO_ACCESS = EACCES;
// System error numbers are positive, so -1 cannot be confused with one.
const int ERR_AT_END = -1;

// A stream can fail without setting errno; EIO then keeps lastError from reading 0. Callers clear
// errno before the operation, or an older error would be reported.
int lastErrno() { return errno != 0 ? errno : EIO; }

// Refuses overflow as well as a negative result: base 10 with offset -10 gives 0, with offset -11
// it fails.
bool addOffset(long long base, long long offset, long long& result) {
    return !__builtin_add_overflow(base, offset, &result) && result >= 0;
}

}  // namespace

BasicFile::BasicFile()
    : accessMode(FA_NONE),
      size(0),
      readPos(0),
      writePos(0),
      eof(true),
      lastOp(FILE_BOTH),
      lastError(0),
      opened(false) {}

BasicFile::~BasicFile() { close(); }

bool BasicFile::open(const std::string& fileName, int mode) {
    if (opened) close();
    // Everything is reset before the first step that can fail, so a failed open leaves a closed
    // file without access.
    name = fileName;
    accessMode = FA_NONE;
    size = 0;
    readPos = writePos = 0;
    eof = true;
    lastOp = FILE_BOTH;
    lastError = 0;
    std::ios::openmode flags = std::ios::binary;
    switch (mode) {
        // Succeeds without opening anything: the name is kept and the file still counts as closed.
        case FA_NONE:
            return true;
        case FA_READ:
            flags |= std::ios::in;
            break;
        case FA_WRITE:
            flags |= std::ios::out | std::ios::trunc;
            break;
        case FA_APPEND:
            flags |= std::ios::out | std::ios::app;
            break;
        case FA_READ_WRITE:
            flags |= std::ios::in | std::ios::out;
            break;
        case FA_READ_WRITE_TRUNCATE:
            flags |= std::ios::in | std::ios::out | std::ios::trunc;
            break;
        case FA_READ_WRITE_APPEND:
            flags |= std::ios::in | std::ios::out | std::ios::app;
            break;
        default:
            lastError = EINVAL;
            return false;
    }
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        // Opening a pipe could wait for ever for its other end.
        lastError = EINVAL;
        return false;
    }
    // Opening with in and out alone fails on a missing file, while append mode creates it. Append
    // also keeps the contents if the file has appeared since the check.
    if (mode == FA_READ_WRITE && ::stat(fileName.c_str(), &st) != 0) {
        // Reading and writing a file that is not there yet starts it empty.
        std::ofstream create(fileName, std::ios::binary | std::ios::app);
    }
    errno = 0;
    stream.clear();
    stream.open(fileName, flags);
    if (!stream.is_open()) {
        lastError = lastErrno();
        return false;
    }
    // Linux lets a directory be opened for reading, so a successful open is not enough.
    if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        stream.close();
        lastError = EISDIR;
        return false;
    }
    opened = true;
    // Must be set before canRead is asked for the eof flag below.
    accessMode = mode;
    size = ::stat(fileName.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (mode == FA_APPEND || mode == FA_READ_WRITE_APPEND) writePos = size;
    eof = !canRead() || size == 0;
    return true;
}

// Closing a closed file succeeds. The file counts as closed even when the stream reports a
// failure, so the destructor does not try again.
bool BasicFile::close() {
    if (!opened) {
        eof = true;
        return true;
    }
    errno = 0;
    stream.close();
    bool ok = !stream.fail();
    if (!ok) lastError = lastErrno();
    stream.clear();
    opened = false;
    eof = true;
    return ok;
}

bool BasicFile::isClosed() const { return !opened; }

bool BasicFile::canRead() const {
    return accessMode == FA_READ || accessMode == FA_READ_WRITE ||
           accessMode == FA_READ_WRITE_TRUNCATE || accessMode == FA_READ_WRITE_APPEND;
}

bool BasicFile::canWrite() const { return accessMode != FA_NONE && accessMode != FA_READ; }

bool BasicFile::prepareRead() {
    if (!opened) {
        lastError = ERR_CLOSED;
        return false;
    }
    if (!canRead()) {
        lastError = ERR_NO_ACCESS;
        return false;
    }
    // Consecutive reads leave the stream at readPos, so the seek is skipped and its buffer kept.
    // After a write the seek is required, as file streams must be repositioned between directions.
    if (lastOp != FILE_READ) {
        stream.clear();
        errno = 0;
        if (!stream.seekg(readPos)) {
            lastError = lastErrno();
            stream.clear();
            return false;
        }
        lastOp = FILE_READ;
    }
    return true;
}

bool BasicFile::prepareWrite() {
    if (!opened) {
        lastError = ERR_CLOSED;
        return false;
    }
    if (!canWrite()) {
        lastError = ERR_NO_ACCESS;
        return false;
    }
    // The counterpart of prepareRead. In the append modes data still lands at the file's end,
    // whatever this seek sets.
    if (lastOp != FILE_WRITE) {
        stream.clear();
        errno = 0;
        if (!stream.seekp(writePos)) {
            lastError = lastErrno();
            stream.clear();
            return false;
        }
        lastOp = FILE_WRITE;
    }
    return true;
}

void BasicFile::readLineInto(std::string& line) {
    line.clear();
    if (!opened) {
        lastError = ERR_CLOSED;
        return;
    }
    if (!canRead()) {
        lastError = ERR_NO_ACCESS;
        return;
    }
    if (eof) {
        lastError = ERR_AT_END;
        return;
    }
    if (!prepareRead()) return;
    lastError = 0;
    // std::getline finds the line feed in the stream's buffer a block at a time; what
    // passes the size found at opening (the file grew since) is given back as unread.
    std::getline(stream, line);
    const bool feed = !stream.eof();  // stopped at a line feed, which it took
    // Reaching the end sets flags that would make later stream calls fail.
    stream.clear();
    // Counts the bytes used in the file. For "a\nb" the first call takes 2 and the second takes 1,
    // which reaches size 3.
    const long long taken = static_cast<long long>(line.size()) + (feed ? 1 : 0);
    // With size 5, readPos 3 and a line "abcd" plus its feed, 5 bytes were taken but 2 are kept:
    // the line becomes "ab" and readPos 5.
    if (readPos + taken > size) {
        const long long keep = size - readPos;
        if (static_cast<long long>(line.size()) > keep) line.resize(static_cast<size_t>(keep));
        readPos = size;
        lastOp = FILE_BOTH;  // the stream stands past the size: placed again before its next use
    } else {
        readPos += taken;
        // The file ended before the size found at opening: it shrank or cannot be read.
        if (!feed && readPos < size) lastError = EIO;
    }
    // Done after the counting, since positions include these bytes. Carriage returns inside the
    // line go too.
    if (line.find('\r') != std::string::npos)
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (readPos >= size || lastError != 0) eof = true;
}

std::string BasicFile::readLine() {
    std::string line;
    readLineInto(line);
    return line;
}

// True means that all n bytes arrived; after a short read, out still holds what came. Asking for 0
// bytes succeeds even at the end. The recorded size does not limit the amount.
bool BasicFile::read(std::string& out, long long n) {
    out.clear();
    if (!prepareRead()) return false;
    if (n <= 0) return n == 0;
    if (eof) {
        lastError = ERR_AT_END;
        return false;
    }
    lastError = 0;
    char chunk[65536];
    long long left = n;
    errno = 0;
    while (left > 0) {
        std::streamsize want = left < static_cast<long long>(sizeof chunk)
                                   ? static_cast<std::streamsize>(left)
                                   : static_cast<std::streamsize>(sizeof chunk);
        // Reading from the buffer directly leaves the stream's flags alone. For n = 100000 the
        // requests are 65536 and then 34464.
        std::streamsize got = stream.rdbuf()->sgetn(chunk, want);
        if (got > 0) {
            out.append(chunk, static_cast<size_t>(got));
            readPos += got;
            left -= got;
        }
        if (got < want) {
            eof = true;
            break;
        }
    }
    if (readPos >= size) eof = true;
    return left == 0;
}

std::string BasicFile::read(long long n) {
    std::string out;
    read(out, n);
    return out;
}

bool BasicFile::write(const char* data, long long n) {
    if (!prepareWrite()) return false;
    if (n <= 0) return n == 0;
    errno = 0;
    if (!stream.write(data, static_cast<std::streamsize>(n))) {
        lastError = lastErrno();
        stream.clear();
        // Part of the data may have been taken, so the next use seeks to the unchanged position.
        lastOp = FILE_BOTH;
        return false;
    }
    writePos += n;
    // Appended data goes to the end, so writePos follows size wherever a seek had put it. In the
    // other modes only writing past the end grows the file: size 10, writePos 8 and n 5 give 13.
    if (accessMode == FA_APPEND || accessMode == FA_READ_WRITE_APPEND) {
        if (size + n > size) size += n;
        writePos = size;
    } else if (writePos > size) {
        size = writePos;
    }
    // A reader that had reached the old end can continue.
    if (readPos < size && canRead()) eof = false;
    return true;
}

bool BasicFile::write(const std::string& data) {
    return write(data.data(), static_cast<long long>(data.size()));
}

bool BasicFile::writeLine(const std::string& line) { return write(line + "\n"); }

bool BasicFile::flush() {
    if (!opened) {
        lastError = ERR_CLOSED;
        return false;
    }
    if (!canWrite()) {
        lastError = ERR_NO_ACCESS;
        return false;
    }
    errno = 0;
    if (!stream.flush()) {
        lastError = lastErrno();
        stream.clear();
        return false;
    }
    return true;
}

bool BasicFile::seek(long long offset, FilePosBase from, FileOperation op) {
    if (!opened) {
        lastError = ERR_CLOSED;
        return false;
    }
    // Right after opening or another seek lastOp is FILE_BOTH, so FILE_LAST means reading here.
    if (op == FILE_LAST) op = lastOp == FILE_WRITE ? FILE_WRITE : FILE_READ;
    long long base = 0;
    switch (from) {
        case POS_BEGIN:
            base = 0;
            break;
        case POS_CURRENT:
            // FILE_BOTH measures from the read position and then moves both.
            base = op == FILE_WRITE ? writePos : readPos;
            break;
        case POS_END: {
            // Buffered writes must reach the file before stat can count them.
            stream.flush();
            struct stat st;
            base = ::stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : size;
            if (base < size) base = size;
            break;
        }
        default:
            lastError = EINVAL;
            return false;
    }
    long long target;
    if (!addOffset(base, offset, target)) {
        lastError = EINVAL;
        return false;
    }
    if (op == FILE_READ || op == FILE_BOTH) {
        // A target past the end is accepted and sets eof for reading.
        readPos = target;
        eof = !canRead() || readPos >= size;
    }
    if (op == FILE_WRITE || op == FILE_BOTH) writePos = target;
    lastOp = FILE_BOTH;  // the stream is positioned again before its next use
    return true;
}

long long BasicFile::getPos(FileOperation op) {
    if (op == FILE_LAST) {
        bool appending = accessMode == FA_APPEND || accessMode == FA_READ_WRITE_APPEND;
        // Unlike in seek, an append mode without a preceding read or write reports the write
        // position.
        op = lastOp == FILE_WRITE || (lastOp == FILE_BOTH && appending) ? FILE_WRITE : FILE_READ;
    }
    return op == FILE_WRITE ? writePos : readPos;
}

bool BasicFile::atEof(FileOperation) const { return !opened || eof; }

}  // namespace Quelto
