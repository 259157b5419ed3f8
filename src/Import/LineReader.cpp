/*
 * Splits a plain or gzip file, or standard input, into lines without loading it whole. readRaw
 * moves bytes from the descriptor into raw, fill copies or inflates them into buffer, and next
 * cuts lines from there. A failure is kept in failed and error; the lower methods just return
 * false and next reports ERROR. Call open first. seek clears raw but not buffer, so it belongs
 * before the first next.
 */
#include "Import/LineReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Quelto {

namespace {
const size_t Block = 1 << 16;
}

// inflateInit2 looks at the allocator fields; zeros select zlib's own allocation.
LineReader::LineReader() { std::memset(&zs, 0, sizeof zs); }

LineReader::~LineReader() {
    if (zsReady) inflateEnd(&zs);
    if (ownsFile && file >= 0) close(file);
}

bool LineReader::open(const std::string& path, std::string& why) {
    name = path == "-" ? "standard input" : "\"" + path + "\"";
    if (path == "-") {
        file = 0;
        ownsFile = false;
        return true;
    }
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        why = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    ownsFile = true;
    return true;
}

bool LineReader::seek(uint64_t offset, std::string& why) {
    // Looking at the first bytes must happen before lseek, or those at the offset would decide the
    // format. It may read ahead, which the absolute seek and the cleared raw undo.
    if (isGzip()) {
        why = name + " is compressed; it can only be read from the start";
        return false;
    }
    if (lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        why = "cannot seek in " + name + ": " + std::strerror(errno);
        return false;
    }
    raw.clear();
    rawPos = 0;
    rawEnd = false;
    consumed = lineStart = offset;
    return true;
}

bool LineReader::fail(const std::string& why) {
    failed = true;
    error = why;
    return false;
}

bool LineReader::readRaw() {
    if (rawEnd) return false;
    if (rawPos > 0) {
        raw.erase(0, rawPos);
        rawPos = 0;
    }
    size_t old = raw.size();
    raw.resize(old + Block);
    ssize_t n;
    do {
        n = ::read(file, &raw[old], Block);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        raw.resize(old);
        return fail("cannot read " + name + ": " + std::strerror(errno));
    }
    raw.resize(old + static_cast<size_t>(n));
    if (n == 0) rawEnd = true;
    return n > 0;
}

bool LineReader::isGzip() {
    if (!sniffed) {
        // A pipe may deliver a single byte, so this reads until there are two or the input ends. A
        // shorter file counts as plain.
        while (raw.size() < 2 && readRaw()) {
        }
        sniffed = true;
        gzip = raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1F &&
               static_cast<unsigned char>(raw[1]) == 0x8B;
        if (gzip) {
            // Adding 16 makes zlib expect a gzip header and trailer and verify the checksum.
            if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
            zsReady = true;
        }
    }
    return gzip;
}

bool LineReader::fill() {
    if (failed) return false;
    isGzip();
    if (failed) return false;
    if (!gzip) {
        if (rawPos == raw.size() && !readRaw()) return false;
        buffer.append(raw, rawPos, std::string::npos);
        raw.clear();
        rawPos = 0;
        return true;
    }
    for (;;) {
        if (rawPos == raw.size()) {
            // The end of the input is good only right after a complete member; anywhere else the
            // file was cut.
            if (!readRaw()) {
                if (failed) return false;
                if (!streamEnded)
                    return fail(name + " is cut short (the compressed data ends early)");
                return false;
            }
        }
        if (streamEnded) {
            // Another member follows.
            if (inflateReset(&zs) != Z_OK) return fail("cannot decompress " + name);
            streamEnded = false;
        }
        char out[Block];
        // readRaw may have moved or shifted raw, so the pointers are set anew on each pass.
        zs.next_in = reinterpret_cast<Bytef*>(&raw[rawPos]);
        zs.avail_in = static_cast<uInt>(raw.size() - rawPos);
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = sizeof out;
        int rc = inflate(&zs, Z_NO_FLUSH);
        // avail_in is what inflate left over: with 100 bytes in raw and 30 left, rawPos becomes
        // 70.
        rawPos = raw.size() - zs.avail_in;
        size_t produced = sizeof out - zs.avail_out;
        buffer.append(out, produced);
        if (rc == Z_STREAM_END) {
            streamEnded = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return fail(name + " is damaged (" + (zs.msg ? zs.msg : "bad compressed data") + ")");
        }
        // A pass may use input without output, for instance on part of a header. Looping then
        // means that true always comes with new bytes in buffer.
        if (produced > 0) return true;
    }
}

LineReader::Result LineReader::next(std::string& line) {
    // After UNTERMINATED, a further call lands here and gives END.
    if (finished) return failed ? ERROR : END;
    bool tooLong = false;
    size_t total = 0;
    line.clear();
    lineStart = consumed;
    for (;;) {
        const char* begin = buffer.data() + bufferPos;
        size_t available = buffer.size() - bufferPos;
        const void* nl = std::memchr(begin, '\n', available);
        size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - begin) : available;
        total += take;
        if (!tooLong) {
            // An overlong line is dropped, but the scan goes on to its line feed, so the following
            // call starts on a fresh line. total still counts the dropped bytes.
            if (line.size() + take > MaxLine) {
                tooLong = true;
                line.clear();
            } else {
                line.append(begin, take);
            }
        }
        if (nl) {
            bufferPos += take + 1;
            // For "ab\ncd\n" the first call leaves consumed at 3, which is lineStart of the
            // second. An unterminated rest is not added.
            consumed += total + 1;
            // Erasing after each line would shift the remaining bytes every time, so it waits
            // until more than a block is used up.
            if (bufferPos > Block) {
                buffer.erase(0, bufferPos);
                bufferPos = 0;
            }
            return tooLong ? LONG_LINE : LINE;
        }
        // Without a line feed everything left in buffer has been taken, so it is emptied before
        // fill appends more.
        bufferPos += take;
        buffer.erase(0, bufferPos);
        bufferPos = 0;
        if (!fill()) {
            finished = true;
            if (failed) return ERROR;
            // Bytes after the last line feed: not a line yet.
            if (!line.empty() || tooLong) return UNTERMINATED;
            return END;
        }
    }
}

}  // namespace Quelto
