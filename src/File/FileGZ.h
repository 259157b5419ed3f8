// A gzip-compressed file behind the FileBase interface, over zlib's gz* stream functions.
// Opened for reading or for writing, never both. Safe replacement and lock files work as
// for FilePlain. Appending recompresses the old content: it is moved to the stream path
// followed by ".orig.copy", copied into the new stream and removed. readLine returns at
// most 8191 bytes per call (longer lines come in pieces), strips one trailing line feed
// and keeps carriage returns. The end of the stream is the end of the file: a readLine
// that finds nothing more throws FL_EOF and atEOF is true from then on, while corrupt or
// truncated data throws FL_READ. Because zlib's reader can take a stream that stops
// inside a gzip member for a clean end, the end of a gzip file is confirmed once: when
// everything read since the start (no seek in between) has the CRC-32 and length that the
// file's last eight bytes hold as a gzip trailer, the file is one complete member; otherwise
// the whole file is checked for complete members. A file that fails the check reports
// FL_READ at its end and atEOF stays false there. No seeking from the end, no seeking backwards
// while writing. atEOF on a closed FileGZ throws FL_IS_CLOSED.
#ifndef QUELTO_FILEGZ_H
#define QUELTO_FILEGZ_H

#include <zlib.h>

#include <string>

#include "File/FileBase.h"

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
    void writeLine(const std::string& line) override;
    // Does nothing (apart from the closed and access checks).
    void flush() override;
    long long seek(long long offset, FileOffsetT from) override;
    bool atEOF() override;

  private:
    // Checked once the stream has reached its end: a zlib error, or a gzip file whose last
    // member is incomplete.
    bool damagedEnd();
    // Adds bytes handed to the caller to the running CRC-32 and length of the stream.
    void track(const char* data, unsigned long n);
    void copyOriginal(const std::string& streamPath, const std::string& origPath);

    gzFile gz;
    bool endChecked;
    bool endDamaged;
    // CRC-32 and length of the decompressed bytes read since opening; valid while tracking.
    bool tracking;
    unsigned long dataCrc;
    unsigned long long dataLength;
};

}  // namespace Quelto

#endif
