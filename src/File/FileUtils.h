// Path arithmetic and file-system conveniences on top of FileOps. Every operation reports
// success as a bool (or an empty result) and never throws. "/" is the separator written;
// both "/" and "\" are accepted when names are taken apart.
#ifndef QUELTO_FILEUTILS_H
#define QUELTO_FILEUTILS_H

#include <cstdint>
#include <string>
#include <vector>

#include "File/FileOps.h"

namespace Quelto {

class FileUtils {
  public:
    // Everything up to and including the last separator; empty when there is none.
    static std::string getDirName(const std::string& path);
    // Everything after the last separator; the whole path when there is none.
    static std::string getBaseName(const std::string& path);
    // Everything after the last "." anywhere in the name; empty when there is none.
    static std::string getSuffix(const std::string& name);

    // Appends "/" unless the name is empty or already ends with "/" or "\".
    static void completeDirName(std::string& name);
    // From the second byte on, every "/" or "\" becomes "/" and runs of separators collapse
    // to one. The first byte is never changed.
    static void correctSeparation(std::string& name);
    // Removes trailing separators, never below a lone "/" or "\".
    static void trimDirName(std::string& name);
    // No "?" or "*" and no trailing separator.
    static bool isLegal(const std::string& name);
    // Makes sure the directory part of `path` exists, creating missing directories top
    // down. An empty path gives true; a name without any separator gives false. To ensure
    // a directory itself, pass it with a trailing separator.
    static bool verifyPath(const std::string& path);

    // readDir sorted by name + kind letter ("F" file, "D" directory) in byte order, so a
    // name ending ".in" sorts after the same stem ending ".in.gz".
    static std::vector<DirEntryT> readDirSorted(const std::string& dir, const std::string& pattern);
    // False when the name does not exist. A read-only file is removed only with `force`,
    // after making it writable.
    static bool remove(const std::string& name, bool force = false);
    // The size in bytes; 0 when the file cannot be examined.
    static uint32_t getFileSize(const std::string& name);

    static bool exists(const std::string& name);
    static bool rename(const std::string& from, const std::string& to, bool overwrite);
    static bool copy(const std::string& from, const std::string& to, bool overwrite);
    static bool makeDir(const std::string& name);
};

}  // namespace Quelto

#endif
