// RealFileSystem: the FileSystem over the disk, through the file classes of this layer
// (FileFactory picks plain or gzip by name and content). Output is written directly under
// its name, without a lock file; a REPLACE opening empties the file, an APPEND opening
// keeps it and writes at its end. Locks are flock locks on a lock file that the holder
// removes when it lets go; a holder that locked a file removed meanwhile locks the new one,
// so two holders never hold locks on different files of one name.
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
    bool remove(const std::string& path) override;
    bool makeDirectories(const std::string& path) override;
    std::unique_ptr<Lock> lock(const std::string& path, bool& busy, std::string& why) override;
};

}  // namespace Quelto

#endif
