// Decompresses a gzip file as one stream of bytes, with ISA-L's inflate.
//
// The file is one or more gzip members back to back; after a complete member, bytes that do
// not begin with the gzip magic number (or a single last byte) are ignored, as gunzip and
// zlib's reader ignore them. A file that does not begin with the magic number is not
// compressed: its bytes are handed out as they are.
//
// Damage is told apart in two kinds. A file cut short (it ends inside a member) gives back
// every byte that its data decodes to, exactly what zlib's inflate makes of it, and then
// ends as damaged. Corrupt data (an invalid code, a wrong CRC-32 or length, a bad header)
// ends the stream as damaged too, but the bytes decoded by the read that found the damage are
// not handed out: at most that read's capacity is held back, and the data before it came out
// unchecked anyway.
//
// Not copyable; one thread at a time. close() may be called any number of times.
#ifndef QUELTO_GZIPREADER_H
#define QUELTO_GZIPREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct inflate_state;

namespace Quelto {

class GzipReader {
  public:
    enum State {
        MORE,     // more bytes may come
        END,      // the stream ended cleanly; every byte has been handed out
        DAMAGED,  // cut short or corrupt; every byte that will come has been handed out
        FAILED    // the file could not be read (open failed, or an I/O error)
    };

    GzipReader();
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    // Opens the file for reading from its start; false when it cannot be opened.
    bool open(const std::string& path);
    void close();

    // Writes up to `capacity` decoded bytes to `out` and returns their number; 0 only when
    // the state is no longer MORE.
    size_t read(char* out, size_t capacity);
    State state() const { return current; }

  private:
    enum Mode { LOOK, COPY, INFLATE, TAIL };

    // Moves the unread input to the front of the buffer and reads behind it; false at the
    // end of the file (or on an error, which sets FAILED).
    bool refill();
    // The file ended inside the current member: decodes the member again with zlib, which
    // gives back every complete symbol, and keeps what it gives beyond the bytes already out.
    void recoverCutTail();
    size_t inflateSome(char* out, size_t capacity);

    int fd;
    State current;
    Mode mode;
    std::unique_ptr<inflate_state> inflater;
    std::vector<uint8_t> input;
    // Unread input is input[inPos, inEnd); input[0] lies at file offset inOffset.
    size_t inPos;
    size_t inEnd;
    uint64_t inOffset;
    bool fileEnded;
    // File offset of the current member and the bytes it has given so far.
    uint64_t memberStart;
    uint64_t memberOut;
    // Bytes of a cut member that only zlib decoded, handed out before DAMAGED.
    std::string tail;
    size_t tailPos;
};

}  // namespace Quelto

#endif
