/*
 * Decodes a file on demand: read runs a small state machine over a sliding input buffer. LOOK
 * examines the start of a member and picks INFLATE or COPY, inflateSome goes back to LOOK after a
 * finished member, and a file that ends inside one leads to recoverCutTail and TAIL. A change of
 * mode may yield no bytes, so read loops until it has some or current leaves MORE, which is final
 * until the next open.
 */
#include "File/GzipReader.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace Quelto {

namespace {

const size_t kInputSize = 256 * 1024;

bool gzipMagic(const uint8_t* p) { return p[0] == 0x1f && p[1] == 0x8b; }

}  // namespace

GzipReader::GzipReader()
    : fd(-1),
      current(FAILED),
      mode(LOOK),
      inflater(new inflate_state),
      inPos(0),
      inEnd(0),
      inOffset(0),
      fileEnded(false),
      memberStart(0),
      memberOut(0),
      tailPos(0) {}

GzipReader::~GzipReader() { close(); }

// The decoder is not set up here, since LOOK does that for each member. A failed open leaves the
// FAILED state that close has set, so read then returns 0.
bool GzipReader::open(const std::string& path) {
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    input.resize(kInputSize);
    current = MORE;
    mode = LOOK;
    inPos = inEnd = 0;
    inOffset = 0;
    fileEnded = false;
    memberStart = memberOut = 0;
    tail.clear();
    tailPos = 0;
    return true;
}

// Swapping with empty containers frees the memory, which clear would keep. The state becomes
// FAILED whatever it was, so the outcome has to be asked for before closing.
void GzipReader::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    current = FAILED;
    std::vector<uint8_t>().swap(input);
    std::string().swap(tail);
}

// Returns true also when the buffer is full and nothing was read. inOffset grows by what the move
// drops, so inOffset + inPos stays the true file position: with inPos 10, inEnd 12 and inOffset 0,
// two bytes move to the front and inOffset becomes 10.
bool GzipReader::refill() {
    if (fileEnded) return false;
    if (inPos > 0) {
        std::memmove(input.data(), input.data() + inPos, inEnd - inPos);
        inOffset += inPos;
        inEnd -= inPos;
        inPos = 0;
    }
    // A read of zero bytes would return 0 and pass for the end of the file.
    if (inEnd == input.size()) return true;
    for (;;) {
        ssize_t got = ::read(fd, input.data() + inEnd, input.size() - inEnd);
        if (got > 0) {
            inEnd += static_cast<size_t>(got);
            return true;
        }
        if (got == 0) {
            fileEnded = true;
            return false;
        }
        if (errno != EINTR) {
            fileEnded = true;
            current = FAILED;
            return false;
        }
    }
}

// Starts over at memberStart and drops the first memberOut bytes, which the caller already has.
// With 100000 of them, the first full buffer of 65536 bytes is skipped whole and a full second one
// gives its last 31072 bytes. The mode is set first, so that an early return leaves an empty tail
// and read ends as DAMAGED.
void GzipReader::recoverCutTail() {
    mode = TAIL;
    tail.clear();
    tailPos = 0;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return;
    std::vector<unsigned char> in(64 * 1024), out(64 * 1024);
    uint64_t offset = memberStart;
    uint64_t skip = memberOut;
    for (;;) {
        ssize_t got = ::pread(fd, in.data(), in.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        offset += static_cast<uint64_t>(got);
        zs.next_in = in.data();
        zs.avail_in = static_cast<uInt>(got);
        int rc = Z_OK;
        while (zs.avail_in > 0 && rc == Z_OK) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            size_t made = out.size() - zs.avail_out;
            size_t skipped = skip < made ? static_cast<size_t>(skip) : made;
            skip -= skipped;
            tail.append(reinterpret_cast<char*>(out.data()) + skipped, made - skipped);
        }
        if (rc != Z_OK) break;
    }
    // Output that did not fit into the last buffer.
    for (;;) {
        zs.next_in = nullptr;
        zs.avail_in = 0;
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&zs, Z_SYNC_FLUSH);
        size_t made = out.size() - zs.avail_out;
        size_t skipped = skip < made ? static_cast<size_t>(skip) : made;
        skip -= skipped;
        tail.append(reinterpret_cast<char*>(out.data()) + skipped, made - skipped);
        if (rc != Z_OK || made == 0) break;
    }
    inflateEnd(&zs);
}

// A result of 0 is not the end by itself: the member may have closed without further output (mode
// is LOOK), a cut tail may be waiting (TAIL), or current may have left MORE.
size_t GzipReader::inflateSome(char* out, size_t capacity) {
    inflate_state& st = *inflater;
    for (;;) {
        if (inPos == inEnd) {
            // The end of the file is no reason to stop yet, because the decoder may still hold
            // output; an I/O error, seen in current, is.
            refill();
            if (current != MORE) return 0;
        }
        // Called even without input: output held back for want of room comes out first.
        st.next_in = input.data() + inPos;
        st.avail_in = static_cast<uint32_t>(inEnd - inPos);
        st.next_out = reinterpret_cast<uint8_t*>(out);
        st.avail_out = static_cast<uint32_t>(capacity);
        int rc = isal_inflate(&st);
        size_t consumed = static_cast<size_t>(st.next_in - (input.data() + inPos));
        inPos += consumed;
        size_t made = capacity - st.avail_out;
        if (rc < 0) {
            current = DAMAGED;
            return 0;
        }
        memberOut += made;
        if (st.block_state == ISAL_BLOCK_FINISH) {
            mode = LOOK;
            return made;
        }
        if (made > 0) return made;
        if (inPos == inEnd) {
            if (!fileEnded) continue;
            // Every byte of the file is in and the member is not complete.
            recoverCutTail();
            return 0;
        }
        if (consumed == 0) {
            // No progress with input at hand: it holds too little of what comes next.
            if (inPos == 0 && inEnd == input.size()) {
                // A full buffer whose first byte is still unread cannot take more input, so
                // another round would change nothing.
                current = DAMAGED;
                return 0;
            }
            if (!refill()) {
                if (current == MORE) recoverCutTail();
                return 0;
            }
        }
    }
}

size_t GzipReader::read(char* out, size_t capacity) {
    // avail_out is a 32-bit field, and the cast would cut off a larger capacity.
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    while (current == MORE && capacity > 0) {
        switch (mode) {
            case LOOK: {
                // The two magic bytes may lie on either side of a buffer end.
                while (inEnd - inPos < 2 && refill()) {
                }
                if (current != MORE) return 0;
                const bool first = inOffset + inPos == 0;
                if (inEnd - inPos >= 2 && gzipMagic(input.data() + inPos)) {
                    // A full start: isal_inflate_reset leaves the window size (hist_bits)
                    // as it finds it, and a fresh state holds whatever the heap held.
                    isal_inflate_init(inflater.get());
                    inflater->crc_flag = ISAL_GZIP;
                    memberStart = inOffset + inPos;
                    memberOut = 0;
                    mode = INFLATE;
                } else if (first) {
                    mode = COPY;
                } else {
                    current = END;
                }
                break;
            }
            case COPY: {
                if (inPos == inEnd && !refill()) {
                    if (current == MORE) current = END;
                    return 0;
                }
                size_t n = inEnd - inPos < capacity ? inEnd - inPos : capacity;
                std::memcpy(out, input.data() + inPos, n);
                inPos += n;
                return n;
            }
            case INFLATE: {
                size_t n = inflateSome(out, capacity);
                if (n > 0) return n;
                break;
            }
            case TAIL: {
                // DAMAGED is set only once the tail is used up; until then the state stays MORE so
                // that the caller keeps reading.
                if (tailPos == tail.size()) {
                    current = DAMAGED;
                    return 0;
                }
                size_t n = tail.size() - tailPos < capacity ? tail.size() - tailPos : capacity;
                std::memcpy(out, tail.data() + tailPos, n);
                tailPos += n;
                return n;
            }
        }
    }
    return 0;
}

}  // namespace Quelto
