// LineSource: the lines of an input file as the readers' grammars see them: trimmed and
// never blank (FileAccess::readLine), with one line of look-ahead, so that "the source is
// at its end" means that no further line will come, for plain and gzip files alike. Once
// readLine has answered false (the end, or a read failure it has logged and closed the
// file for) the file is not asked again. The file is closed when the source goes.
#ifndef QUELTO_LINESOURCE_H
#define QUELTO_LINESOURCE_H

#include <memory>
#include <string>

#include "File/InputFile.h"

namespace Quelto {

class FileAccess;

class LineSource {
  public:
    LineSource(FileAccess& access, std::unique_ptr<InputFile> file);
    ~LineSource();

    bool atEnd();
    bool next(std::string& line);
    // Lines next has handed out so far.
    unsigned long taken() const { return count; }

  private:
    void fill();

    FileAccess& access;
    std::unique_ptr<InputFile> file;
    std::string buffer;
    bool pending;
    bool ended;
    unsigned long count = 0;
};

}  // namespace Quelto

#endif
