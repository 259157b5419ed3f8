// Chooses the file implementation for a path: an existing readable file is a FileGZ when
// its first two bytes are the gzip magic number 0x1F 0x8B and a FilePlain otherwise; a
// file that cannot be read is a FileGZ when its suffix is "gz". Never returns null.
#ifndef QUELTO_FILEFACTORY_H
#define QUELTO_FILEFACTORY_H

#include <string>

#include "File/FileBase.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class FileFactory {
  public:
    static SmartPointer<FileBase> get(const std::string& name);
};

}  // namespace Quelto

#endif
