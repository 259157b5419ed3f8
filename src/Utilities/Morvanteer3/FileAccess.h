// FileAccess: how the builder's stages open and read files. Every archive, input and
// temporary file goes through it to the FileSystem, and no exception of the file layer
// gets past it: a file that cannot be opened is logged as error 3, marks the build
// incomplete and answers null.
#ifndef QUELTO_FILEACCESS_H
#define QUELTO_FILEACCESS_H

#include <memory>
#include <string>

#include "File/FileSystem.h"

namespace Quelto {

class Journal;

class FileAccess {
  public:
    FileAccess(FileSystem& files, Journal& journal) : files(files), journal(journal) {}

    // Input.
    std::unique_ptr<InputFile> openFile(const std::string& path);
    // Output, created with its directory when missing: emptied first, or with append true
    // kept and written at its end.
    std::unique_ptr<OutputFile> openFile(const std::string& path, bool append);
    // A working file of the run, emptied first; not flushed to the disk on commit
    // (FileSystem::SCRATCH).
    std::unique_ptr<OutputFile> openScratch(const std::string& path);
    // An archive file of the GMT day starting at day, for a run that builds the GMT days
    // [periodStart, periodEnd): on the run's first opening (first true) a day of the period
    // is emptied and any other day's file is extended on behalf of the period, so that the
    // same period built again replaces that extension instead of adding it a second time;
    // later openings in the run append.
    std::unique_ptr<OutputFile> openDayFile(const std::string& path, long day, bool first,
                                            long periodStart, long periodEnd);
    // The next line that is not blank, trimmed. False at the end of the file or after a read
    // failure (logged as error 3; the file is then closed); line's content is then
    // unspecified. line's memory is reused.
    bool readLine(InputFile& file, std::string& line);

    FileSystem& files;
    // Lines readLine has returned so far.
    unsigned long linesRead = 0;

  private:
    Journal& journal;
};

}  // namespace Quelto

#endif
