// A byte-exact (untranslated) standard-library file stream opened for reading and/or
// writing. BasicFile never throws: every operation returns a result and leaves an error
// number (getLastError) describing the last failure. Read and write positions are kept
// apart and restored before each operation of the other kind. readLine drops every
// carriage return and sets the end-of-file flag as soon as the read position reaches the
// size found at opening (or the stream ends), so atEof is true right after the last line.
// A closed BasicFile reports end of file.
#ifndef QUELTO_BASICFILE_H
#define QUELTO_BASICFILE_H

#include <fstream>
#include <string>

namespace Quelto {

enum FileAccessMode {
    FA_NONE = 0,                 // nothing is opened; open reports success
    FA_READ = 1,                 // input
    FA_WRITE = 2,                // output, emptied
    FA_APPEND = 3,               // output, appending
    FA_READ_WRITE = 4,           // input and output
    FA_READ_WRITE_TRUNCATE = 5,  // input and output, emptied
    FA_READ_WRITE_APPEND = 6     // input and output, appending
};

// Which stream position an operation concerns.
enum FileOperation { FILE_READ = 0, FILE_WRITE = 1, FILE_LAST = 2, FILE_BOTH = 3 };

// Origin of a seek.
enum FilePosBase { POS_BEGIN = 0, POS_CURRENT = 1, POS_END = 2 };

class BasicFile {
  public:
    BasicFile();
    ~BasicFile();
    BasicFile(const BasicFile&) = delete;
    BasicFile& operator=(const BasicFile&) = delete;

    // Opens `name` in `mode` (an int so that out-of-range values can be refused).
    // Opening an open BasicFile closes it first. FA_READ_WRITE creates a missing file.
    // Directories, named pipes and sockets are refused.
    bool open(const std::string& name, int mode);
    // Flushes and closes; false when pending output could not be written.
    bool close();
    bool isClosed() const;
    const std::string& getName() const { return name; }
    int getAccessMode() const { return accessMode; }
    int getLastError() const { return lastError; }
    // Size in bytes found at opening.
    long long getSize() const { return size; }

    // The next line without its line feed and with every carriage return dropped; empty
    // with an error number on a closed stream, without read access or at the end.
    std::string readLine();
    // readLine into line, reusing its memory.
    void readLineInto(std::string& line);
    // Appends up to n bytes to `out` (which is emptied first); true when n bytes came.
    bool read(std::string& out, long long n);
    std::string read(long long n);
    bool write(const std::string& data);
    bool write(const char* data, long long n);
    bool writeLine(const std::string& line);
    bool flush();
    bool seek(long long offset, FilePosBase from, FileOperation op);
    long long getPos(FileOperation op);
    bool atEof(FileOperation op = FILE_READ) const;

  private:
    bool canRead() const;
    bool canWrite() const;
    bool prepareRead();
    bool prepareWrite();

    std::fstream stream;
    std::string name;
    int accessMode;
    long long size;
    long long readPos;
    long long writePos;
    bool eof;
    FileOperation lastOp;
    int lastError;
    bool opened;
};

}  // namespace Quelto

#endif
