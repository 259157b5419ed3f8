/*
 * Reads and writes gzip files, with position counting decoded bytes in both directions. When
 * reading, checkRead and atEOF come first, then fill decodes into a buffer that the read methods
 * empty; when writing, data goes straight to the GzipWriter. open sets up one side or the other,
 * close finishes it and commits the replacement under the lock, and abort throws the replacement
 * away. GzipReader delivers no bytes both at a clean end and at damage, so its state has to be
 * asked to tell FL_EOF from FL_READ.
 */
#include "File/FileGZ.h"

#include <climits>
#include <cstring>

#include "Exception/FileException.h"
#include "File/BasicFile.h"
#include "File/FileOps.h"
#include "File/FileUtils.h"
#include "File/LockFile.h"

namespace Quelto {

namespace {

// Decoded bytes kept ahead of the caller.
const size_t kBufferSize = 256 * 1024;
// The longest piece readLine returns, as a C line reader with an 8 KB buffer would.
const size_t kMaxLine = 8191;

}  // namespace

FileGZ::FileGZ(const std::string& name) : FileBase(name, 1), bufferPos(0), bufferEnd(0) {}

// Destroying an open file commits it just as close does; a caller who wants the new content
// dropped must call abort first.
FileGZ::~FileGZ() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the real file keeps its previous content.
    }
}

void FileGZ::open(short mode) {
    if (!closed) throw FileException(FileException::FL_IS_OPEN, fileName, __FILE__, __LINE__);
    bool read = mode & ACCESS_READ;
    bool write = mode & ACCESS_WRITE;
    if (read && write) {
        throw FileException(
            FileException::FL_ACCESS_COMB,
            "Cannot open gzip file: " + fileName + "\tfor both reading and writing.", __FILE__,
            __LINE__);
    }
    if (!read && !write) {
        throw FileException(FileException::FL_ACCESS_COMB,
                            "Only ACCESS_READ or ACCESS_WRITE or ACCESS_WRITE + ACCESS_UNSAFE "
                            "allowed for gzip file: " +
                                fileName,
                            __FILE__, __LINE__);
    }
    // Set for reading too: a failed opening runs cleanUp, which would delete the file if
    // existedBefore were still false.
    existedBefore = FileOps::exists(fileName);
    if (read && !existedBefore) {
        throw FileException(FileException::FL_EXISTS_NOT, fileName, __FILE__, __LINE__);
    }
    // A rename that failed in an earlier close leaves this true, and cleanUp after a failed read
    // opening would then remove the ".tmp" file.
    tmpInUse = false;
    std::string streamPath = fileName;
    if (write) streamPath = prepareWrite(mode, true, __FILE__, __LINE__);

    // Appending adds members after the bytes the file holds, which must read to their end as
    // gzip: more data after damage would never be read.
    const bool append = write && (mode & ACCESS_APPEND) && FileOps::exists(streamPath);
    bool opened = false;
    if (!FileOps::isPipe(streamPath) && !FileOps::isDir(streamPath)) {
        if (read) {
            if (!reader) reader.reset(new GzipReader);
            opened = reader->open(streamPath);
        } else if (!append || readsWhole(streamPath)) {
            if (!writer) writer.reset(new GzipWriter);
            opened = writer->open(streamPath, append);
        }
    }
    if (!opened) {
        // A failed unlock is swallowed here so that the caller learns of the failed opening
        // instead.
        try {
            cleanUp();
        } catch (FileException&) {
        }
        throw FileException(FileException::FL_CANNOT_OPEN, fileName, __FILE__, __LINE__);
    }
    // State changes only after success, so a failed opening leaves the object closed and ready for
    // another try.
    closed = false;
    accessMode = mode;
    position = 0;
    endOfFile = false;
    bufferPos = bufferEnd = 0;
    if (read) buffer.resize(kBufferSize);
}

// The magic number is checked separately because GzipReader passes a file without it through
// unchanged, and such a file would seem to end cleanly.
bool FileGZ::readsWhole(const std::string& path) {
    BasicFile probe;
    std::string magic;
    if (!probe.open(path, FA_READ)) return false;
    probe.read(magic, 2);
    probe.close();
    // An empty file takes members; bytes that are not gzip would hide them.
    if (magic.empty()) return true;
    if (magic.size() < 2 || magic[0] != '\x1f' || magic[1] != '\x8b') return false;
    GzipReader whole;
    if (!whole.open(path)) return false;
    std::vector<char> piece(kBufferSize);
    // The decoded bytes are dropped; the loop only drives the reader to where it stops, and the
    // state then says whether that was the clean end.
    while (whole.read(piece.data(), piece.size()) > 0) {
    }
    return whole.state() == GzipReader::END;
}

void FileGZ::close() {
    if (closed) return;
    // Read now, since markClosed sets accessMode to 0.
    bool writing = accessMode & ACCESS_WRITE;
    bool finished = true;
    if (writing)
        finished = writer->finish();
    else
        reader->close();
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<char>().swap(buffer);
    bufferPos = bufferEnd = 0;
    // Comes before anything that can throw, so the file counts as closed even when close fails and
    // the destructor does not try again.
    markClosed();
    // With ACCESS_UNSAFE there is no replacement to hold back, so an earlier failed write does not
    // by itself make close fail; write has already reported it.
    if (writing && (!finished || (writeFailed && tmpInUse))) {
        // Compressed output that never reached the disk must not replace the real file.
        discardWrite();
        try {
            releaseLock(__FILE__, __LINE__);
        } catch (FileException&) {
        }
        throw FileException(FileException::FL_CANNOT_CLOSE, fileName, __FILE__, __LINE__);
    }
    // A reader's close reports nothing: a read error was already reported by the read.
    try {
        // Done while the lock is still held, so that no other locking writer copies the old
        // content in between. After reading or an unsafe write tmpInUse is false and nothing
        // happens.
        commitTemporary("Failed to update the file: " + fileName, __FILE__, __LINE__);
    } catch (FileException&) {
        try {
            releaseLock(__FILE__, __LINE__);
        } catch (FileException&) {
        }
        // The inner handler has ended by now, so this rethrows the rename failure and not a failed
        // unlock.
        throw;
    }
    releaseLock(__FILE__, __LINE__);
}

void FileGZ::abort() {
    if (closed) return;
    if (accessMode & ACCESS_WRITE)
        writer->abandon();
    else
        reader->close();
    std::vector<char>().swap(buffer);
    bufferPos = bufferEnd = 0;
    markClosed();
    bool unlockFailed = false;
    try {
        releaseLock(__FILE__, __LINE__);
    } catch (FileException&) {
        // Kept for later so that discardWrite runs first.
        unlockFailed = true;
    }
    discardWrite();
    if (unlockFailed) {
        throw FileException(FileException::FL_CANNOT_UNLOCK, fileName, __FILE__, __LINE__);
    }
}

// Refills only an empty buffer, since a refill overwrites from the start. False can mean the clean
// end or damage.
bool FileGZ::fill() {
    if (bufferPos < bufferEnd) return true;
    bufferPos = bufferEnd = 0;
    bufferEnd = reader->read(buffer.data(), buffer.size());
    return bufferEnd > 0;
}

// Advances position itself. With a full buffer of 262144 bytes, skipping 300000 takes 262144 and
// then 37856.
void FileGZ::skip(long long n) {
    while (n > 0 && fill()) {
        size_t take = bufferEnd - bufferPos;
        if (static_cast<unsigned long long>(n) < take) take = static_cast<size_t>(n);
        bufferPos += take;
        position += static_cast<long long>(take);
        n -= static_cast<long long>(take);
    }
}

// With 100 bytes left, a request for 150 returns 100, and the next call throws: FL_EOF after a
// clean end, FL_READ after damage. At the clean end even a request for 0 bytes throws.
unsigned long FileGZ::read(char* out, unsigned long n) {
    checkRead(__FILE__, __LINE__);
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    if (n > 0 && !fill()) throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    unsigned long total = 0;
    while (total < n && fill()) {
        size_t take = bufferEnd - bufferPos;
        if (n - total < take) take = static_cast<size_t>(n - total);
        std::memcpy(out + total, buffer.data() + bufferPos, take);
        bufferPos += take;
        total += take;
    }
    position += static_cast<long long>(total);
    return total;
}

bool FileGZ::read(std::string& out, unsigned long n) {
    checkRead(__FILE__, __LINE__);
    out.clear();
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    if (n > 0 && !fill()) {
        throw FileException(FileException::FL_READ, "Unable to read from the file: " + fileName,
                            __FILE__, __LINE__);
    }
    while (out.size() < n && fill()) {
        size_t take = bufferEnd - bufferPos;
        if (n - out.size() < take) take = static_cast<size_t>(n - out.size());
        out.append(buffer.data() + bufferPos, take);
        bufferPos += take;
    }
    position += static_cast<long long>(out.size());
    return out.size() == n;
}

unsigned long FileGZ::write(const char* data, unsigned long n) {
    checkWrite(__FILE__, __LINE__);
    if (!writer->write(data, n)) {
        // Makes close discard the replacement even if the writer then finishes without error.
        writeFailed = true;
        throw FileException(FileException::FL_WRITE, fileName, __FILE__, __LINE__);
    }
    position += static_cast<long long>(n);
    return n;
}

bool FileGZ::write(const std::string& data) {
    return write(data.data(), static_cast<unsigned long>(data.size())) == data.size();
}

std::string FileGZ::readLine() {
    std::string line;
    readLineInto(line);
    return line;
}

// The line feed counts towards the limit. A line of 10000 bytes comes as 8191 and then 1809; one
// of exactly 8191 comes whole, and its line feed alone then yields an empty string.
void FileGZ::readLineInto(std::string& line) {
    line.clear();
    checkRead(__FILE__, __LINE__);
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    // Damaged data: every readable byte has been handed out.
    if (!fill()) throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    bool ended = false;
    // fill stands last so that nothing more is decoded once the line is complete. It may overwrite
    // the buffer, so begin is taken anew in each round.
    while (!ended && line.size() < kMaxLine && fill()) {
        const char* begin = buffer.data() + bufferPos;
        size_t take = bufferEnd - bufferPos;
        if (kMaxLine - line.size() < take) take = kMaxLine - line.size();
        const void* feed = std::memchr(begin, '\n', take);
        if (feed) {
            take = static_cast<size_t>(static_cast<const char*>(feed) - begin) + 1;
            ended = true;
        }
        line.append(begin, take);
        bufferPos += take;
    }
    // A last line without a line feed is valid when the reader reached END, and is returned as it
    // is.
    if (!ended && line.size() < kMaxLine && reader->state() != GzipReader::END) {
        // The text breaks off inside its last line: that line never came whole.
        position += static_cast<long long>(line.size());
        throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    }
    // Counted before the line feed is removed, because that byte was consumed as well.
    position += static_cast<long long>(line.size());
    if (ended) line.pop_back();
}

void FileGZ::writeLine(const std::string& line) { write(line + "\n"); }

void FileGZ::flush() { checkWrite(__FILE__, __LINE__); }

long long FileGZ::seek(long long offset, FileOffsetT from) {
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, __FILE__, __LINE__);
    if (from == OFFSET_END) {
        throw FileException(FileException::FL_ERROR, "FileGZ does not support OFFSET_END.",
                            __FILE__, __LINE__);
    }
    long long target;
    // An unknown origin and an overflowing sum both end in FL_POSITION; the builtin stores the sum
    // in target while testing it.
    if (from == OFFSET_BEGIN) {
        target = offset;
    } else if (from != OFFSET_CURRENT || __builtin_add_overflow(position, offset, &target)) {
        throw FileException(FileException::FL_POSITION, fileName, __FILE__, __LINE__);
    }
    if ((accessMode & ACCESS_WRITE) && target < position) {
        throw FileException(FileException::FL_ERROR,
                            "FileGZ does not support negative seek for FILE_WRITE.", __FILE__,
                            __LINE__);
    }
    if (target < 0 || target > static_cast<long long>(LONG_MAX)) {
        throw FileException(FileException::FL_POSITION, fileName, __FILE__, __LINE__);
    }
    if (accessMode & ACCESS_WRITE) {
        static const char zeros[4096] = {};
        // write advances position, which ends the loop: a gap of 10000 bytes is filled with 4096,
        // 4096 and 1808 zeros.
        while (position < target) {
            long long n = target - position;
            write(zeros, static_cast<unsigned long>(n < 4096 ? n : 4096));
        }
        return position;
    }
    // Decoding only runs forwards. Going from 500 back to 200 reopens the file, drops the buffered
    // bytes and skips 200 from the start.
    if (target < position) {
        if (!reader->open(fileName)) {
            throw FileException(FileException::FL_POSITION, fileName, __FILE__, __LINE__);
        }
        bufferPos = bufferEnd = 0;
        position = 0;
    }
    // Without this, seeking back from the end would leave atEOF true and make the next read throw
    // FL_EOF.
    endOfFile = false;
    skip(target - position);
    // Past the end, as a lazy seek would be: the next read finds the end.
    position = target;
    return position;
}

// Has to decode ahead to know the answer; the bytes stay in the buffer for the next read. fill is
// asked before the state because the reader may have reached END while decoded bytes still wait
// here.
bool FileGZ::atEOF() {
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, __FILE__, __LINE__);
    if (!(accessMode & ACCESS_READ)) return false;
    if (!endOfFile && !fill() && reader->state() == GzipReader::END) endOfFile = true;
    return endOfFile;
}

}  // namespace Quelto
