// An ordinary file behind the FileBase interface, built on one BasicFile. readLine drops
// every carriage return and atEOF is true right after the last line (also when the file
// ends with a line feed); readLine at the end throws FL_EOF. A closed FilePlain reports
// end of file. The destructor closes an open file, committing a safe replacement.
#ifndef QUELTO_FILEPLAIN_H
#define QUELTO_FILEPLAIN_H

#include <string>

#include "File/BasicFile.h"
#include "File/FileBase.h"

namespace Quelto {

class FilePlain : public FileBase {
  public:
    explicit FilePlain(const std::string& name);
    ~FilePlain() override;

    void open(short mode) override;
    // Commits a safe replacement. When buffered output cannot be written the replacement is
    // discarded (the real file keeps its old content) and FL_CANNOT_CLOSE is thrown.
    void close() override;
    void abort() override;
    unsigned long read(char* buffer, unsigned long n) override;
    unsigned long write(const char* buffer, unsigned long n) override;
    bool read(std::string& out, unsigned long n) override;
    bool write(const std::string& data) override;
    std::string readLine() override;
    void readLineInto(std::string& line) override;
    void writeLine(const std::string& line) override;
    void flush() override;
    long long seek(long long offset, FileOffsetT from) override;
    long long getPos() override;
    bool atEOF() override;

  private:
    [[noreturn]] void throwWrite(int line);

    BasicFile file;
};

}  // namespace Quelto

#endif
