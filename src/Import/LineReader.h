// Reads the lines of a plain or gzip-compressed file, or of standard input, as a stream:
// memory stays bounded by one line whatever the size of the input.
//
// Contract: the kind of input is found from its first two bytes (the gzip magic number);
// gzip input may hold several members. next returns each complete line without its line
// feed (every other byte, NUL and carriage return included, is kept), together with the
// byte offset where it starts and where the next one starts, counted in the decompressed
// stream (for plain files: in the file). A line longer than MaxLine bytes is given back as
// LONG_LINE, its bytes dropped. Bytes after the last line feed are given back once as
// UNTERMINATED (they may be a line still being written) and are not part of any offset
// that follows. A read error, a damaged gzip stream or one cut short is ERROR with
// errorText(); the lines before it have been given back already. After END or ERROR every
// call returns the same.
#ifndef QUELTO_LINEREADER_H
#define QUELTO_LINEREADER_H

#include <zlib.h>

#include <cstdint>
#include <string>

namespace Quelto {

class LineReader {
  public:
    static const size_t MaxLine = 65536;
    enum Result { LINE, LONG_LINE, UNTERMINATED, END, ERROR };

    LineReader();
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens `path` ("-" is standard input). False, with `why`, when it cannot be opened.
    bool open(const std::string& path, std::string& why);
    // Plain files only, before the first next(): starts reading at byte `offset`.
    bool seek(uint64_t offset, std::string& why);
    // Reads the first bytes (if not done yet) and tells whether the input is gzip.
    bool isGzip();
    int fd() const { return file; }

    Result next(std::string& line);
    uint64_t lineOffset() const { return lineStart; }
    uint64_t offset() const { return consumed; }
    const std::string& errorText() const { return error; }

  private:
    // Appends more decompressed bytes to `buffer`; false at the end of the input or on an
    // error (`failed` then set).
    bool fill();
    bool readRaw();
    bool fail(const std::string& why);

    std::string name;
    int file = -1;
    bool ownsFile = false;
    bool sniffed = false, gzip = false, rawEnd = false, failed = false, finished = false;
    bool streamEnded = false;
    z_stream zs;
    bool zsReady = false;
    std::string raw;  // compressed bytes not yet inflated
    size_t rawPos = 0;
    std::string buffer;  // decompressed bytes not yet given back
    size_t bufferPos = 0;
    uint64_t consumed = 0, lineStart = 0;
    std::string error;
};

}  // namespace Quelto

#endif
