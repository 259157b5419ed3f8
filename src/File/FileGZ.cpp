#include "File/FileGZ.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Exception/FileException.h"
#include "File/FileOps.h"
#include "File/FileUtils.h"
#include "File/LockFile.h"

namespace Quelto {

namespace {

// zlib takes unsigned int lengths: larger requests go in pieces of this size.
const unsigned long kMaxPiece = 1ul << 30;

// True when the file holds one or more complete gzip members. Bytes after a complete member
// that do not start with the gzip magic number are ignored, as zlib's reader does.
bool completeGzipFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        std::fclose(file);
        return false;
    }
    unsigned char in[16384];
    unsigned char out[16384];
    bool rawEnd = false;
    // Keeps the unconsumed input at the front of the buffer and reads more behind it.
    auto refill = [&]() -> bool {
        if (rawEnd) return false;
        size_t left = stream.avail_in;
        if (left > 0 && stream.next_in != in) std::memmove(in, stream.next_in, left);
        size_t got = std::fread(in + left, 1, sizeof in - left, file);
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(left + got);
        if (got == 0) rawEnd = true;
        return got > 0;
    };
    bool complete = false;
    refill();
    for (;;) {
        if (stream.avail_in == 0) refill();
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(sizeof out);
        int rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            while (stream.avail_in < 2 && refill()) {
            }
            if (stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b) {
                inflateReset(&stream);
                continue;
            }
            complete = true;
            break;
        }
        if (rc == Z_OK) continue;
        // No progress: more input is needed, and there may be none.
        if (rc == Z_BUF_ERROR && refill()) continue;
        break;
    }
    inflateEnd(&stream);
    std::fclose(file);
    return complete;
}

// True when the last eight bytes of the file are a gzip trailer for `crc` and `length`: then
// the bytes read are exactly one complete member's data (a cut stream would have to end in
// compressed bytes that equal the CRC-32 and length of its own output).
bool trailerMatches(const std::string& path, unsigned long crc, unsigned long long length) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char tail[8];
    bool read = std::fseek(file, -8, SEEK_END) == 0 && std::fread(tail, 1, 8, file) == 8;
    // A gzip member is at least 18 bytes long.
    bool longEnough = read && std::ftell(file) >= 18;
    std::fclose(file);
    if (!longEnough) return false;
    auto le32 = [&](int at) {
        return static_cast<unsigned long>(tail[at]) |
               static_cast<unsigned long>(tail[at + 1]) << 8 |
               static_cast<unsigned long>(tail[at + 2]) << 16 |
               static_cast<unsigned long>(tail[at + 3]) << 24;
    };
    return le32(0) == (crc & 0xFFFFFFFFul) && le32(4) == (length & 0xFFFFFFFFull);
}

}  // namespace

FileGZ::FileGZ(const std::string& name)
    : FileBase(name, 1),
      gz(nullptr),
      endChecked(false),
      endDamaged(false),
      tracking(false),
      dataCrc(0),
      dataLength(0) {}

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
    existedBefore = FileOps::exists(fileName);
    if (read && !existedBefore) {
        throw FileException(FileException::FL_EXISTS_NOT, fileName, __FILE__, __LINE__);
    }
    tmpInUse = false;
    std::string streamPath = fileName;
    if (write) streamPath = prepareWrite(mode, true, __FILE__, __LINE__);

    std::string origPath;
    if (write && (mode & ACCESS_APPEND) && FileOps::exists(streamPath)) {
        origPath = streamPath + ".orig.copy";
        if (!FileUtils::rename(streamPath, origPath, true)) {
            try {
                cleanUp();
            } catch (FileException&) {
            }
            throw FileException(FileException::FL_CANNOT_OPEN, fileName, __FILE__, __LINE__);
        }
    }

    gz = FileOps::isPipe(streamPath) || FileOps::isDir(streamPath)
             ? nullptr
             : gzopen(streamPath.c_str(), read ? "rb" : "wb");
    if (!gz) {
        if (!origPath.empty()) FileUtils::rename(origPath, streamPath, true);
        try {
            cleanUp();
        } catch (FileException&) {
        }
        throw FileException(FileException::FL_CANNOT_OPEN, fileName, __FILE__, __LINE__);
    }
    // A larger buffer than zlib's 8 KB for writing: fewer calls into the compressor, the
    // same bytes out. (Reading keeps the small buffer: with a large one, a cut file gives
    // back fewer of the lines before the cut.)
    if (!read) gzbuffer(gz, 128 * 1024);
    closed = false;
    accessMode = mode;
    position = 0;
    endOfFile = false;
    endChecked = false;
    endDamaged = false;
    tracking = read;
    dataCrc = crc32(0L, Z_NULL, 0);
    dataLength = 0;

    if (!origPath.empty()) copyOriginal(streamPath, origPath);
}

void FileGZ::copyOriginal(const std::string& streamPath, const std::string& origPath) {
    try {
        FileGZ original(origPath);
        original.open(ACCESS_READ);
        std::string piece;
        while (!original.atEOF()) {
            original.read(piece, 1024);
            if (!piece.empty()) write(piece);
        }
        original.close();
    } catch (FileException&) {
        // Put the old content back and undo the opening.
        gzclose(gz);
        gz = nullptr;
        markClosed();
        FileUtils::rename(origPath, streamPath, true);
        try {
            cleanUp();
        } catch (FileException&) {
        }
        throw FileException(FileException::FL_CANNOT_OPEN, fileName, __FILE__, __LINE__);
    }
    if (!FileUtils::remove(origPath)) {
        throw FileException(FileException::FL_REMOVE, origPath, __FILE__, __LINE__);
    }
}

void FileGZ::close() {
    if (closed) return;
    int rc = gzclose(gz);
    gz = nullptr;
    bool writing = accessMode & ACCESS_WRITE;
    markClosed();
    if (writing && (rc != Z_OK || (writeFailed && tmpInUse))) {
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
        commitTemporary("Failed to update the file: " + fileName, __FILE__, __LINE__);
    } catch (FileException&) {
        try {
            releaseLock(__FILE__, __LINE__);
        } catch (FileException&) {
        }
        throw;
    }
    releaseLock(__FILE__, __LINE__);
}

void FileGZ::abort() {
    if (closed) return;
    int rc = gzclose(gz);
    gz = nullptr;
    bool writing = accessMode & ACCESS_WRITE;
    markClosed();
    bool unlockFailed = false;
    try {
        releaseLock(__FILE__, __LINE__);
    } catch (FileException&) {
        unlockFailed = true;
    }
    discardWrite();
    if (rc != Z_OK && writing) {
        throw FileException(FileException::FL_CANNOT_CLOSE, fileName, __FILE__, __LINE__);
    }
    if (unlockFailed) {
        throw FileException(FileException::FL_CANNOT_UNLOCK, fileName, __FILE__, __LINE__);
    }
}

bool FileGZ::damagedEnd() {
    if (!endChecked) {
        endChecked = true;
        int error = Z_OK;
        gzerror(gz, &error);
        endDamaged =
            error != Z_OK ||
            (!gzdirect(gz) && !(tracking && trailerMatches(fileName, dataCrc, dataLength)) &&
             !completeGzipFile(fileName));
    }
    return endDamaged;
}

void FileGZ::track(const char* data, unsigned long n) {
    if (!tracking) return;
    while (n > 0) {
        uInt piece = n < kMaxPiece ? static_cast<uInt>(n) : static_cast<uInt>(kMaxPiece);
        dataCrc = crc32(dataCrc, reinterpret_cast<const Bytef*>(data), piece);
        dataLength += piece;
        data += piece;
        n -= piece;
    }
}

unsigned long FileGZ::read(char* buffer, unsigned long n) {
    checkRead(__FILE__, __LINE__);
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    if (gzeof(gz)) throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    unsigned long total = 0;
    while (total < n) {
        unsigned long want = n - total < kMaxPiece ? n - total : kMaxPiece;
        int got = gzread(gz, buffer + total, static_cast<unsigned>(want));
        int error = Z_OK;
        gzerror(gz, &error);
        if (got < 0 || error != Z_OK) {
            throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
        }
        track(buffer + total, static_cast<unsigned long>(got));
        total += static_cast<unsigned long>(got);
        position += got;
        if (static_cast<unsigned long>(got) < want) break;
    }
    return total;
}

bool FileGZ::read(std::string& out, unsigned long n) {
    checkRead(__FILE__, __LINE__);
    out.clear();
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    if (gzeof(gz)) {
        throw FileException(FileException::FL_READ, "Unable to read from the file: " + fileName,
                            __FILE__, __LINE__);
    }
    char chunk[65536];
    while (out.size() < n) {
        unsigned long want = n - out.size();
        if (want > sizeof chunk) want = sizeof chunk;
        int got = gzread(gz, chunk, static_cast<unsigned>(want));
        int error = Z_OK;
        gzerror(gz, &error);
        if (got < 0 || error != Z_OK) {
            throw FileException(FileException::FL_READ, "Unable to read from the file: " + fileName,
                                __FILE__, __LINE__);
        }
        track(chunk, static_cast<unsigned long>(got));
        out.append(chunk, static_cast<size_t>(got));
        position += got;
        if (static_cast<unsigned long>(got) < want) break;
    }
    return out.size() == n;
}

unsigned long FileGZ::write(const char* buffer, unsigned long n) {
    checkWrite(__FILE__, __LINE__);
    unsigned long total = 0;
    while (total < n) {
        unsigned long want = n - total < kMaxPiece ? n - total : kMaxPiece;
        int done = gzwrite(gz, buffer + total, static_cast<unsigned>(want));
        if (done <= 0) {
            writeFailed = true;
            throw FileException(FileException::FL_WRITE, fileName, __FILE__, __LINE__);
        }
        total += static_cast<unsigned long>(done);
        position += done;
    }
    return total;
}

bool FileGZ::write(const std::string& data) {
    return write(data.data(), static_cast<unsigned long>(data.size())) == data.size();
}

std::string FileGZ::readLine() {
    checkRead(__FILE__, __LINE__);
    if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
    if (gzeof(gz)) throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    char buffer[8192];
    z_off_t before = gztell(gz);
    char* got = gzgets(gz, buffer, sizeof buffer);
    int error = Z_OK;
    gzerror(gz, &error);
    if (error != Z_OK) {
        // Corrupt or truncated data, also when part of a line came back.
        throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    }
    if (!got) {
        // zlib notices the end of the stream only when a read hits it.
        if (atEOF()) throw FileException(FileException::FL_EOF, fileName, __FILE__, __LINE__);
        throw FileException(FileException::FL_READ, fileName, __FILE__, __LINE__);
    }
    z_off_t after = gztell(gz);
    // The position tells how many bytes came, so that zero bytes inside a line are kept.
    size_t length = std::strlen(buffer);
    if (before >= 0 && after >= before && after - before < static_cast<z_off_t>(sizeof buffer)) {
        length = static_cast<size_t>(after - before);
        track(buffer, length);
    } else {
        tracking = false;
    }
    if (after >= 0) position = after;
    std::string line(buffer, length);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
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
    z_off_t result = gzseek(gz, static_cast<z_off_t>(target), SEEK_SET);
    if (result < 0) throw FileException(FileException::FL_POSITION, fileName, __FILE__, __LINE__);
    position = result;
    endOfFile = false;
    endChecked = false;
    endDamaged = false;
    // Bytes skipped or read twice no longer add up to the stream's own CRC.
    tracking = false;
    return position;
}

bool FileGZ::atEOF() {
    if (closed) throw FileException(FileException::FL_IS_CLOSED, fileName, __FILE__, __LINE__);
    if (!(accessMode & ACCESS_READ)) return false;
    if (!endOfFile && gzeof(gz) && !damagedEnd()) endOfFile = true;
    return endOfFile;
}

}  // namespace Quelto
