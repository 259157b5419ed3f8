// Whole-file output that a crash never leaves half written, and whole-file input of plain or
// gzip files.
//
// Contract: write puts `content` (gzip-compressed when asked) into a new file in the target
// directory, named ".neskimport_XXXXXX" (a name neither builder pattern matches), flushes it
// to disk, renames it over "<dir>/<name>" and flushes the directory. Readers of the target
// see either the old file or the new one, never a part. On failure the temporary file is
// removed, the target is untouched and `why` says what failed. `name` must be a plain file
// name (no "/"); the caller checks it. read decompresses gzip (several members allowed) and
// passes other files through; a cut or damaged gzip file is an error, not a short read.
#ifndef QUELTO_ATOMICFILE_H
#define QUELTO_ATOMICFILE_H

#include <string>

namespace Quelto {

class AtomicFile {
  public:
    static const char* const TempPrefix;

    static bool write(const std::string& dir, const std::string& name, const std::string& content,
                      bool gzip, std::string& why);
    // False with `why` on an error; a missing file is not an error: `exists` is false and
    // `content` empty.
    static bool read(const std::string& path, std::string& content, bool& exists, std::string& why);
};

}  // namespace Quelto

#endif
