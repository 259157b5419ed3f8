// RealFileSystem: the FileSystem over the disk, through the file classes of this layer
// (FileFactory picks plain or gzip by name and content). Output is written under a hidden
// temporary name in the final name's directory (temporaryName), which an APPEND opening
// starts as a byte copy of the file; commit flushes it to the disk (fsync), renames it over
// the final name and flushes the directory, so a crash at any instant leaves the final name
// as it was before or as committed, never cut (a SCRATCH output skips the two flushes). A temporary file left by a crash is replaced
// by the next opening of its name and is never matched by the archive's name patterns.
// Abandoning removes the temporary file and the final name. An APPEND or extension
// opening copies the bytes it keeps as they are, and a gzip file gets its new data as
// further gzip members after them (a file that is not whole gzip is refused). The record of
// an extension is the one-line file extensionRecordName(path) (".nesk-extended.<name>.record":
// "<purpose> <bytes> <crc32>"),
// written like any output and removed by the next committed REPLACE of the file. Locks are flock locks on a lock file that the holder
// removes when it lets go; a holder that locked a file removed meanwhile locks the new one,
// so two holders never hold locks on different files of one name. A shared holder leaves the
// file in place when it lets go (another may still hold it); only an exclusive one removes it.
#ifndef QUELTO_REALFILESYSTEM_H
#define QUELTO_REALFILESYSTEM_H

#include "File/FileSystem.h"

namespace Quelto {

class RealFileSystem : public FileSystem {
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

    // Where an output to path is written until it is committed.
    static std::string temporaryName(const std::string& path);
    static const char kTemporaryPrefix[];
    // Where the record of the last extension of path lies.
    static std::string extensionRecordName(const std::string& path);
    static const char kExtensionPrefix[];

  private:
    std::unique_ptr<Lock> takeLock(const std::string& path, bool& busy, std::string& why,
                                   bool shared);
    // APPEND, or with purpose an extension.
    std::unique_ptr<OutputFile> openAppending(const std::string& path, const std::string* purpose);
};

}  // namespace Quelto

#endif
