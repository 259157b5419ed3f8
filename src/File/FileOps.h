// Thin layer over the system's file and directory services. Every operation reports
// success as a bool (or an empty result) and never throws. A name containing "?" or "*"
// never denotes an existing file: getFileInfo, exists and isDir answer false for it
// without asking the system. getLastError is the error number of the last failing
// rename, copy, remove or makeDir (0 after a success).
#ifndef QUELTO_FILEOPS_H
#define QUELTO_FILEOPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Time/DateTime.h"

namespace Quelto {

// One directory entry: the name without its directory; isFile is false exactly for
// directories.
struct DirEntryT {
    std::string name;
    bool isFile = true;
};

// What getFileInfo reports. `path` is the absolute path resolved by the system, or the
// name itself when it cannot be resolved. `size` saturates at 0xFFFFFFFF. creationTime is
// always 1970-01-01 00:00:00 (the platform keeps none).
struct FileInfoT {
    bool exists = false;
    std::string path;
    uint32_t size = 0;
    uint16_t attributes = 0;
    DateTimeT creationTime{};
    DateTimeT lastAccess{};
    DateTimeT lastWrite{};
};

class FileOps {
  public:
    // Attribute bits reported by getFileInfo and understood by setFileAttributes.
    enum {
        ATTR_DIRECTORY = 4,   // reported for a directory
        ATTR_READONLY = 64,   // setFileAttributes: permissions 0444
        ATTR_WRITABLE = 512,  // setFileAttributes: permissions 0644
        ATTR_FILE = 1024      // reported for a regular file, link target or character device
    };

    // Fills `info` from the file's status; false (info.exists false) for a wildcard name or
    // when the status cannot be read.
    static bool getFileInfo(const std::string& name, FileInfoT& info);
    static bool exists(const std::string& name);
    static bool isDir(const std::string& name);
    static bool remove(const std::string& name);
    // Moves `from` onto `to`. An existing `to` makes it fail unless `overwrite`. When the
    // system's rename fails (e.g. across file systems) the file is copied and `from`
    // removed. An existing `to` is replaced atomically where the system allows it, and is
    // never lost when `from` is missing.
    static bool rename(const std::string& from, const std::string& to, bool overwrite);
    // Copies byte for byte in chunks of 8192 bytes, retrying partly written chunks (at most
    // eleven write calls per chunk). On failure the incomplete `to` is removed. Copying a
    // file onto itself fails and leaves it untouched.
    static bool copy(const std::string& from, const std::string& to, bool overwrite);
    // Creates one directory with permissions 0755.
    static bool makeDir(const std::string& name);
    // Entries of `dir` whose names match `pattern` (fnmatch with FNM_PATHNAME), in the
    // system's order; "." and ".." when the pattern matches them. An unreadable directory
    // gives an empty list.
    static std::vector<DirEntryT> readDir(const std::string& dir, const std::string& pattern);
    // 512: writable (0644); 64: read-only (0444); 1, 16, 32, 128, 256: accepted, ignored;
    // anything else refused.
    static bool setFileAttributes(const std::string& name, unsigned short attributes);
    static int getLastError();

    // True when the name holds "?" or "*".
    static bool hasWildcard(const std::string& name);
    // True for a named pipe or a socket: opening one could wait for ever, so the file
    // classes refuse them.
    static bool isPipe(const std::string& name);

  private:
    static int LastError;
};

}  // namespace Quelto

#endif
