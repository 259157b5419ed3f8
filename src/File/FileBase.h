// The one file interface of the system, implemented by FilePlain (type 0) and FileGZ
// (type 1); callers hold files through SmartPointer<FileBase> from FileFactory.
//
// Access modes are sets of ACCESS_* bits. Refused with FL_ACCESS_COMB: read-only access
// together with TRUNCATE, RESERVED or APPEND; TRUNCATE together with APPEND; neither read
// nor write. A file opened for writing without ACCESS_UNSAFE is written under its name
// followed by ".tmp" (a copy of the old content) and moved onto its own name only by
// close, so that readers never see a half-written file; abort and a failed open leave the
// real file as it was (or remove it when this opening created it). After a failed write,
// close does not commit the replacement either: it discards it and throws FL_CANNOT_CLOSE. Writing
// without ACCESS_NOLOCK takes a LockFile (the name followed by ".lock") valid for the time-out.
// Every failure is a FileException naming the file, except a lock file whose times do not
// parse, which makes open throw the TimeException of LockFile. One object per path, not copyable,
// used by one thread at a time; it can be opened again after closing.
#ifndef QUELTO_FILEBASE_H
#define QUELTO_FILEBASE_H

#include <cstdint>
#include <memory>
#include <string>

#include "Time/TimeSpan.h"

namespace Quelto {

class LockFile;

enum FileAccessT : short {
    ACCESS_READ = 1,
    ACCESS_WRITE = 2,
    ACCESS_TRUNCATE = 4,  // with read and write: empty the file on opening
    ACCESS_RESERVED = 8,  // refused with read-only access; otherwise without effect
    ACCESS_APPEND = 16,
    ACCESS_UNSAFE = 32,  // write the file itself, not the name followed by ".tmp"
    ACCESS_NOLOCK = 64   // take no lock file when writing
};

enum FileOffsetT { OFFSET_BEGIN = 0, OFFSET_CURRENT = 1, OFFSET_END = 2 };

class FileBase {
  public:
    explicit FileBase(const std::string& name, int type);
    virtual ~FileBase();
    FileBase(const FileBase&) = delete;
    FileBase& operator=(const FileBase&) = delete;

    virtual void open(short mode) = 0;
    virtual void close() = 0;
    virtual void abort() = 0;
    // Reads up to n bytes into the buffer; returns the number read.
    virtual unsigned long read(char* buffer, unsigned long n) = 0;
    // Writes n bytes; returns the number written (n unless an exception is thrown).
    virtual unsigned long write(const char* buffer, unsigned long n) = 0;
    // Replaces `out` by up to n bytes; true when exactly n bytes were read.
    virtual bool read(std::string& out, unsigned long n) = 0;
    // True when the whole text was written.
    virtual bool write(const std::string& data) = 0;
    virtual std::string readLine() = 0;
    // readLine into line, reusing its memory; line's content is unspecified after a throw.
    virtual void readLineInto(std::string& line) { line = readLine(); }
    virtual void writeLine(const std::string& line) = 0;
    virtual void flush() = 0;
    // Returns the new position.
    virtual long long seek(long long offset, FileOffsetT from) = 0;
    virtual long long getPos();
    virtual bool atEOF();

    const std::string& getFileName() const { return fileName; }
    std::string getPath() const;
    std::string getDirName() const;
    std::string getBaseName() const;
    std::string getSuffix() const;
    int getType() const { return type; }
    void setTimeOut(const TimeSpan& span) { timeOut = span; }
    TimeSpan getTimeOut() const { return timeOut; }
    static void setDefaultTimeOut(const TimeSpan& span);
    static TimeSpan getDefaultTimeOut();
    bool exists() const;
    uint32_t getFileSize() const;
    // True when every requested bit is in the current access mode.
    bool hasAccess(short mode) const;
    // FileUtils::rename of the path to `newName`, never overwriting.
    bool rename(const std::string& newName);
    // Undoes a failed opening: releases the lock (FL_CANNOT_UNLOCK if impossible), removes
    // the file when this opening created it, drops the lock and removes the ".tmp" file.
    void cleanUp();

    // Used for the time-out of files constructed from now on (null: 30 seconds).
    static TimeSpan DefaultTimeOut;

  protected:
    // FL_ACCESS_COMB for the illegal combinations listed above.
    void checkAccess(short mode) const;
    // FL_IS_CLOSED on a closed file, else FL_CANNOT_READ / FL_CANNOT_WRITE without the
    // access flag; `source` and `line` are the caller's.
    void checkRead(const char* source, int line) const;
    void checkWrite(const char* source, int line) const;
    // Takes the lock for writing (unless ACCESS_NOLOCK) and prepares the ".tmp" copy
    // (unless ACCESS_UNSAFE). Returns the path the stream must open.
    std::string prepareWrite(short mode, bool holdFile, const char* source, int line);
    // Releases the lock if one is held; throws FL_CANNOT_UNLOCK when that fails.
    void releaseLock(const char* source, int line);
    // Moves the ".tmp" file in use onto the name (10 attempts, 2 seconds apart); FL_RENAME
    // with `failText` as its text after the last failure.
    void commitTemporary(const std::string& failText, const char* source, int line);
    // Removes the ".tmp" file in use and, when this opening created the real file, the
    // real file.
    void discardWrite();
    std::string tmpName() const { return fileName + ".tmp"; }
    void markClosed();

    std::string fileName;
    bool tmpInUse;
    short accessMode;
    int type;
    long long position;
    bool endOfFile;
    bool closed;
    std::unique_ptr<LockFile> lock;
    TimeSpan timeOut;
    // The real file existed when the current opening began.
    bool existedBefore;
    // A write of the current opening failed: its safe replacement must not be committed.
    bool writeFailed;
};

}  // namespace Quelto

#endif
