/*
 * Picks the file class by content first and by name only when two bytes cannot be read, so a gzip
 * file without the "gz" suffix is still decoded.
 */
#include "File/FileFactory.h"

#include "File/BasicFile.h"
#include "File/FileGZ.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"

namespace Quelto {

SmartPointer<FileBase> FileFactory::get(const std::string& name) {
    BasicFile probe;
    if (probe.open(name, FA_READ)) {
        std::string magic;
        bool complete = probe.read(magic, 2);
        probe.close();
        // An empty or one-byte file fails this test, which keeps magic[1] within bounds.
        if (complete) {
            if (magic[0] == '\x1f' && magic[1] == '\x8b') {
                return SmartPointer<FileBase>(new FileGZ(name));
            }
            return SmartPointer<FileBase>(new FilePlain(name));
        }
    }
    // Missing, unreadable or shorter than the magic number: the name decides.
    if (FileUtils::getSuffix(name) == "gz") return SmartPointer<FileBase>(new FileGZ(name));
    return SmartPointer<FileBase>(new FilePlain(name));
}

}  // namespace Quelto
