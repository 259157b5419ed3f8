/*
 * Reads a file block by block and cuts the bytes into lines for a callback. read() resets the
 * per-file state, opens the file and picks the plain or gzip loop by name. Both loops pass their
 * bytes to feed(), which carries an unfinished line over in partial, and end with flushPartial()
 * for a last line without a line feed. That shared state makes one reader fit for one file at a
 * time, though it can be used again for the next.
 */
#include "Archive/LineFileReader.h"

#include <errno.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Quelto {

namespace {

const std::size_t BlockSize = 1 << 17;

bool endsWith(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Reads up to `n` bytes, retrying interrupted reads. -1 on error.
long readSome(int fd, unsigned char* into, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

// Closes the descriptor on every way out of read(), including an exception thrown by the callback.
struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

LineFileReader::LineFileReader(std::size_t maxLine) : maxLine(maxLine) {}

// Defined here because destroying the unique_ptr needs the full inflate_state type, which the
// header only declares.
LineFileReader::~LineFileReader() = default;

bool LineFileReader::read(const std::string& path, const LineSink& sink) {
    partial.clear();
    skipping = false;
    overlong = 0;
    bytes = 0;
    why.clear();
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO with no writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    Closer closer{fd};
    return endsWith(path, ".gz") ? readGzip(fd, sink) : readPlain(fd, sink);
}

// With maxLine 5, the blocks "abc" and "defg\nhi\n" go like this: "abc" waits in partial, then 3 +
// 4 exceeds 5, so the line is dropped and counted once, and "hi" is handed over. The view given to
// the callback points into a buffer that is reused, so it holds only during the call.
void LineFileReader::feed(const char* data, std::size_t n, const LineSink& sink) {
    bytes += n;
    const char* end = data + n;
    while (data < end) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', end - data));
        const char* stop = nl ? nl : end;
        std::size_t len = stop - data;
        if (skipping) {
            if (nl) skipping = false;
        } else if (partial.size() + len > maxLine) {
            partial.clear();
            ++overlong;
            // Skipping goes on only when the line feed is not yet in sight; otherwise the next
            // line starts right after it.
            skipping = nl == nullptr;
        } else if (nl && partial.empty()) {
            // A line lying wholly inside one block goes out without being copied.
            sink(std::string_view(data, len));
        } else {
            partial.append(data, len);
            if (nl) {
                sink(partial);
                partial.clear();
            }
        }
        data = nl ? nl + 1 : end;
    }
}

void LineFileReader::flushPartial(const LineSink& sink) {
    if (!partial.empty()) sink(partial);
    partial.clear();
}

bool LineFileReader::readPlain(int fd, const LineSink& sink) {
    in.resize(BlockSize);
    for (;;) {
        long got = readSome(fd, in.data(), in.size());
        if (got < 0) {
            why = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        feed(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(got), sink);
    }
    flushPartial(sink);
    return true;
}

bool LineFileReader::readGzip(int fd, const LineSink& sink) {
    in.resize(BlockSize);
    out.resize(BlockSize * 4);
    if (!state) state.reset(new inflate_state);
    isal_inflate_init(state.get());
    // Must follow the init call, which clears the flag; it makes the decoder parse the gzip header
    // and verify the trailer.
    state->crc_flag = ISAL_GZIP;
    bool inMember = false;  // a member has started and not yet finished
    bool sawMember = false;
    bool atEnd = false;
    state->avail_in = 0;
    for (;;) {
        if (state->avail_in == 0 && !atEnd) {
            long got = readSome(fd, in.data(), in.size());
            if (got < 0) {
                why = std::string("read error: ") + std::strerror(errno);
                return false;
            }
            if (got == 0) {
                atEnd = true;
            } else {
                state->next_in = in.data();
                state->avail_in = static_cast<uint32_t>(got);
            }
        }
        // The one clean end: no input left and no member open. An empty file also leaves here,
        // with sawMember still false.
        if (state->avail_in == 0 && atEnd && !inMember) break;
        if (!inMember) {
            // Between members only a new gzip header may follow.
            if (state->avail_in >= 1 && state->next_in[0] != 0x1f) {
                why = "not gzip data";
                return false;
            }
            inMember = true;
            sawMember = true;
        }
        state->next_out = out.data();
        state->avail_out = static_cast<uint32_t>(out.size());
        int rc = isal_inflate(state.get());
        if (rc != ISAL_DECOMP_OK) {
            why = "damaged gzip data";
            return false;
        }
        std::size_t made = out.size() - state->avail_out;
        // Lines go out before the member's checksum has been verified, so a caller may already
        // hold lines from a file that read() then reports as damaged.
        if (made) feed(reinterpret_cast<const char*>(out.data()), made, sink);
        if (state->block_state == ISAL_BLOCK_FINISH) {
            // The unread input belongs to the next member, so its position and length are carried
            // across the reset. partial is left alone, which lets a line run from one member into
            // the next.
            uint32_t left = state->avail_in;
            unsigned char* next = state->next_in;
            isal_inflate_reset(state.get());
            state->crc_flag = ISAL_GZIP;
            state->next_in = next;
            state->avail_in = left;
            inMember = false;
        } else if (made == 0 && state->avail_in == 0 && atEnd) {
            // No input remains and the decoder gave nothing more, so looping again could not
            // progress; inMember stays true and marks the file as cut short.
            break;
        }
    }
    if (inMember || !sawMember) {
        why = sawMember ? "gzip data cut short" : "empty gzip file";
        // What is left is a fragment of a line, so it is discarded instead of being passed on as a
        // last line.
        partial.clear();
        return false;
    }
    flushPartial(sink);
    return true;
}

}  // namespace Quelto
