// FileSystem: every operation the archive builder performs on files and directories, so
// that the builder can run over the disk (RealFileSystem) or over memory in unit tests
// (MemoryFileSystem).
//
// Names are paths as the rest of the system writes them ("/" separated; a directory may
// end in "/"). Opening never changes a file's kind: a ".gz" name or gzip content is read
// and written as gzip by the real system, and as plain text by the memory one.
//
// Contract of the operations that can fail: openInput and openOutput throw the file
// layer's exception and answer null only when the name cannot be a file at all; list
// answers an empty list for a directory that is missing or cannot be read, and
// unreadable tells the two apart; remove and makeDirectories answer false.
#ifndef QUELTO_FILESYSTEM_H
#define QUELTO_FILESYSTEM_H

#include <memory>
#include <string>
#include <vector>

#include "File/InputFile.h"
#include "File/OutputFile.h"

namespace Quelto {

class FileSystem {
  public:
    // How openOutput treats what the name holds already. SCRATCH is REPLACE for a working
    // file that no later run reads: it reaches its name whole on commit like any output, but
    // is not flushed to the disk first (after a crash it may be cut or gone).
    enum WriteMode { REPLACE, APPEND, SCRATCH };

    // A held lock, released when the object goes.
    class Lock {
      public:
        virtual ~Lock() {}
    };

    virtual ~FileSystem() {}

    // Names of the entries in dir matching pattern (with "*" and "?"), sorted by name. Every
    // kind of entry counts, "." and ".." too: a caller opening what it lists meets a
    // directory as a file that cannot be read.
    virtual std::vector<std::string> list(const std::string& dir, const std::string& pattern) = 0;
    // The directory exists but cannot be listed.
    virtual bool unreadable(const std::string& dir) = 0;
    virtual std::unique_ptr<InputFile> openInput(const std::string& path) = 0;
    // Creates the directories the path needs. REPLACE empties the file first (and, once
    // committed, drops its extension record, below).
    virtual std::unique_ptr<OutputFile> openOutput(const std::string& path, WriteMode mode) = 0;
    // Appends to path on behalf of purpose (one word, no blanks), so that doing the same
    // extension again takes the place of the first one instead of adding to it. The first
    // extension for a purpose records beside the file, durably and before the file can
    // change, how many bytes it held and their checksum; a later extension for the same
    // purpose, while the file still begins with exactly those bytes, keeps only them and
    // writes after them. The record describes the last extension only: one for another
    // purpose replaces it, and a file that no longer begins with the recorded bytes is kept
    // whole and recorded again.
    virtual std::unique_ptr<OutputFile> openExtension(const std::string& path,
                                                      const std::string& purpose) = 0;
    // A read-only file is removed too.
    virtual bool remove(const std::string& path) = 0;
    // Every missing directory of path (a directory given with a trailing "/").
    virtual bool makeDirectories(const std::string& path) = 0;
    // An exclusive lock on the lock file at path, held by this process until the object
    // goes; null with why set when another holder has it or it cannot be taken (busy
    // tells which).
    virtual std::unique_ptr<Lock> lock(const std::string& path, bool& busy, std::string& why) = 0;
    // A shared lock on the lock file at path: any number of shared holders, but never
    // together with an exclusive one (lock). Same answers as lock.
    virtual std::unique_ptr<Lock> lockShared(const std::string& path, bool& busy,
                                             std::string& why) = 0;
};

}  // namespace Quelto

#endif
