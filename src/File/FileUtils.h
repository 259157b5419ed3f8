// Path arithmetic and file-system conveniences on top of FileOps. Every operation reports
// success as a bool (or an empty result) and never throws. "/" is the separator written;
// both "/" and "\" are accepted when names are taken apart.
#ifndef QUELTO_FILEUTILS_H
#define QUELTO_FILEUTILS_H

#include <string>

namespace Quelto {

class FileUtils {
public:
    // Everything up to and including the last separator; empty when there is none.
    static std::string getDirName(const std::string& path);
    // Everything after the last separator; the whole path when there is none.
    static std::string getBaseName(const std::string& path);
    // Everything after the last "." anywhere in the name; empty when there is none.
    static std::string getSuffix(const std::string& name);
};

}  // namespace Quelto

#endif
