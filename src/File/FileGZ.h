// A gzip-compressed file behind the FileBase interface: written with libdeflate (one gzip
// member per megabyte, compressed on a second thread, see GzipWriter) and read with ISA-L
// (see GzipReader). Opened for reading or for writing, never both. Safe replacement and lock
// files work as for FilePlain. Appending writes new members after the file's bytes, which are
// kept as they are (the decoded text is that of the old content followed by the new); an
// existing file that does not read to its end as gzip (damaged, cut, or not gzip) is not
// appended to: the opening fails and the file stays. A file that does not begin with the
// gzip magic number is read as it is.
//
// readLine returns at most 8191 bytes per call (longer lines come in pieces), strips one
// trailing line feed and keeps carriage returns and zero bytes. The end of the stream is the
// end of the file: atEOF is true once every byte has been read from a file that ends cleanly,
// and a read there throws FL_EOF. A file cut short gives back every line its data decodes to
// whole, just like a plain file holding exactly those lines, and then throws FL_READ where
// the plain file would end (a last line that breaks off is not given back; the raw reads
// give every decoded byte). Corrupt data throws FL_READ without the bytes of the decoding
// step that found it. atEOF stays false on a damaged file. No seeking from the end, no
// seeking backwards while writing (forwards writes zero bytes); seeking backwards while
// reading reads again from the start. atEOF on a closed FileGZ throws FL_IS_CLOSED.
#ifndef QUELTO_FILEGZ_H
#define QUELTO_FILEGZ_H

#include <memory>
#include <string>
#include <vector>

#include "File/FileBase.h"
#include "File/GzipReader.h"
#include "File/GzipWriter.h"

namespace Quelto {

class FileGZ : public FileBase {
  public:
    explicit FileGZ(const std::string& name);
    ~FileGZ() override;

    void open(short mode) override;
    void close() override;
    void abort() override;
    unsigned long read(char* buffer, unsigned long n) override;
    unsigned long write(const char* buffer, unsigned long n) override;
    bool read(std::string& out, unsigned long n) override;
    bool write(const std::string& data) override;
    std::string readLine() override;
    void readLineInto(std::string& line) override;
    void writeLine(const std::string& line) override;
    // Does nothing (apart from the closed and access checks).
    void flush() override;
    long long seek(long long offset, FileOffsetT from) override;
    bool atEOF() override;

  private:
    // Decodes more into the read buffer when it is empty; false when nothing more comes.
    bool fill();
    // Skips `n` decoded bytes (fewer when the stream ends first).
    void skip(long long n);
    // The file is empty, or gzip that decodes to its clean end.
    static bool readsWhole(const std::string& path);

    std::unique_ptr<GzipReader> reader;
    std::unique_ptr<GzipWriter> writer;
    // Decoded bytes not yet handed out: buffer[bufferPos, bufferEnd).
    std::vector<char> buffer;
    size_t bufferPos;
    size_t bufferEnd;
};

}  // namespace Quelto

#endif
