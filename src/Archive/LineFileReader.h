// LineFileReader: hands the lines of an archive file, gzip-compressed or plain, to a
// callback, one at a time and in file order, without the line feed. The file is read in
// blocks; only the line being assembled is kept, so memory does not grow with the file.
//
// A file is gzip when its name ends in ".gz". Gzip data may hold several members one after
// the other (files that were appended to); each member's CRC and length are checked. A file
// that is cut short or damaged still gives every complete line before the fault, then
// read() returns false with the reason in error(). A last line without a line feed is a line
// (plain files) unless the gzip data around it is damaged. A line longer than maxLine bytes
// is not handed over; it is counted in overlongLines() instead and reading goes on at the
// next line feed.
#ifndef QUELTO_LINEFILEREADER_H
#define QUELTO_LINEFILEREADER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct inflate_state;

namespace Quelto {

class LineFileReader {
  public:
    typedef std::function<void(std::string_view line)> LineSink;

    explicit LineFileReader(std::size_t maxLine = 1 << 20);
    ~LineFileReader();

    // Reads the whole file `path`. True when it was read to a clean end.
    bool read(const std::string& path, const LineSink& sink);

    const std::string& error() const { return why; }
    std::size_t overlongLines() const { return overlong; }
    // Bytes of line data read from the last file (after decompression).
    unsigned long long bytesRead() const { return bytes; }

  private:
    bool readPlain(int fd, const LineSink& sink);
    bool readGzip(int fd, const LineSink& sink);
    // Splits `n` bytes into lines; the unfinished end waits in `partial`.
    void feed(const char* data, std::size_t n, const LineSink& sink);
    void flushPartial(const LineSink& sink);

    std::size_t maxLine;
    // Kept from file to file.
    std::vector<unsigned char> in, out;
    std::unique_ptr<inflate_state> state;
    std::string partial;
    bool skipping = false;  // inside an overlong line, waiting for its line feed
    std::size_t overlong = 0;
    unsigned long long bytes = 0;
    std::string why;
};

}  // namespace Quelto

#endif
