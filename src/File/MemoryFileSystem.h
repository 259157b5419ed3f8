// MemoryFileSystem: a FileSystem held in memory, for unit tests of code that reads and
// writes files. Files are texts under their full path; a directory exists when a file lies
// below it or it was made. Nothing is compressed: a ".gz" name holds plain text.
//
// Failures are made on request: refuse(path) makes every opening of path throw
// FL_CANNOT_OPEN (until accept(path)); failReads(path) makes reading path throw FL_READ after the lines it
// held; failWrites(path) makes writing path answer false and committing it throw
// FL_CANNOT_CLOSE. A committed output is visible at once (also before commit: the text
// is written through), an abandoned one is removed. Extension records are kept beside the
// files (not among them): the purpose and the text the file began with.
#ifndef QUELTO_MEMORYFILESYSTEM_H
#define QUELTO_MEMORYFILESYSTEM_H

#include <map>
#include <set>
#include <string>

#include "File/FileSystem.h"

namespace Quelto {

class MemoryFileSystem : public FileSystem {
  public:
    std::vector<std::string> list(const std::string& dir, const std::string& pattern) override;
    bool unreadable(const std::string& dir) override;
    std::unique_ptr<InputFile> openInput(const std::string& path) override;
    std::unique_ptr<OutputFile> openOutput(const std::string& path, WriteMode mode) override;
    std::unique_ptr<OutputFile> openExtension(const std::string& path,
                                              const std::string& purpose) override;
    bool remove(const std::string& path) override;
    bool makeDirectories(const std::string& path) override;
    std::unique_ptr<Lock> lock(const std::string& path, bool& busy, std::string& why) override;
    std::unique_ptr<Lock> lockShared(const std::string& path, bool& busy,
                                     std::string& why) override;

    void setFile(const std::string& path, const std::string& text) { files[path] = text; }
    bool exists(const std::string& path) const { return files.count(path) > 0; }
    // The text of path; empty when there is none.
    std::string text(const std::string& path) const;
    // Every file's path, sorted.
    std::vector<std::string> paths() const;
    void refuse(const std::string& path) { refused.insert(path); }
    void accept(const std::string& path) { refused.erase(path); }
    void failReads(const std::string& path) { readFailures.insert(path); }
    void failWrites(const std::string& path) { writeFailures.insert(path); }
    void makeUnreadable(const std::string& dir) { unreadableDirs.insert(dir); }

  private:
    friend class MemoryOutput;
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::set<std::string> refused;
    std::set<std::string> readFailures;
    std::set<std::string> writeFailures;
    std::set<std::string> unreadableDirs;
    std::set<std::string> locks;
    std::map<std::string, int> sharedLocks;  // path -> shared holders
    // Per file: the purpose of its last extension and the text it held before.
    std::map<std::string, std::pair<std::string, std::string>> extensions;
};

}  // namespace Quelto

#endif
