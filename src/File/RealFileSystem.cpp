#include "File/RealFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "Exception/FileException.h"
#include "File/FileFactory.h"
#include "File/FileGZ.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"

namespace Quelto {

const char RealFileSystem::kTemporaryPrefix[] = ".nesk-partial.";
const char RealFileSystem::kExtensionPrefix[] = ".nesk-extended.";

namespace {

class RealInput : public InputFile {
  public:
    explicit RealInput(SmartPointer<FileBase> file) : file(file) {}
    ~RealInput() override { close(); }

    bool readLine(std::string& line) override {
        if (file->atEOF()) return false;
        try {
            file->readLineInto(line);
        } catch (FileException& e) {
            // The end of a gzip stream shows only when a read hits it.
            if (e.getCode() == FileException::FL_EOF) return false;
            throw;
        }
        return true;
    }

    void close() override {
        try {
            file->close();
        } catch (...) {
            // Reading is over; a failure to close an input file changes nothing.
        }
    }

    const std::string& name() const override { return file->getFileName(); }

  private:
    SmartPointer<FileBase> file;
};

// Flushes what the kernel holds of path to the disk; false when it cannot.
bool syncPath(const std::string& path, bool directory) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    int rc;
    while ((rc = fsync(fd)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return rc == 0;
}

// Written under a hidden temporary name beside the final one (an extended file starts as a
// byte copy of it); commit flushes the temporary file to the disk, renames it over the final
// name and flushes the directory, so the final name only ever holds a complete file. A
// scratch file (durable false) is renamed without the flushes.
class RealOutput : public OutputFile {
  public:
    // dropRecord, when not empty, is removed once the file is in place.
    RealOutput(SmartPointer<FileBase> file, const std::string& finalName,
               const std::string& dropRecord = std::string(), bool durable = true)
        : file(file), finalName(finalName), dropRecord(dropRecord), durable(durable),
          done(false) {}
    ~RealOutput() override {
        if (done) return;
        try {
            commit();
        } catch (...) {
            // Whoever needed to see the failure committed explicitly.
        }
    }

    bool write(const std::string& text) override { return file->write(text); }
    void writeLine(const std::string& line) override { file->writeLine(line); }

    void commit() override {
        done = true;
        const std::string& temporary = file->getFileName();
        try {
            file->close();
        } catch (...) {
            FileUtils::remove(temporary, true);
            throw;
        }
        if (durable && !syncPath(temporary, false)) {
            FileUtils::remove(temporary, true);
            throw FileException(FileException::FL_CANNOT_CLOSE, finalName, __FILE__, __LINE__);
        }
        if (std::rename(temporary.c_str(), finalName.c_str()) != 0) {
            FileUtils::remove(temporary, true);
            throw FileException(FileException::FL_RENAME, finalName, __FILE__, __LINE__);
        }
        // A record left behind names bytes the new file does not begin with: harmless.
        if (!dropRecord.empty()) ::unlink(dropRecord.c_str());
        std::string dir = FileUtils::getDirName(finalName);
        if (dir.empty()) dir = ".";
        if (durable && !syncPath(dir, true))
            throw FileException(FileException::FL_CANNOT_CLOSE, finalName, __FILE__, __LINE__);
    }

    // The file goes: a writer that gives up leaves no stale content under the name either.
    void abandon() override {
        done = true;
        try {
            file->close();
        } catch (...) {
            // The file goes anyway.
        }
        FileUtils::remove(file->getFileName(), true);
        FileUtils::remove(finalName, true);
    }

    const std::string& name() const override { return finalName; }

  private:
    SmartPointer<FileBase> file;
    std::string finalName;
    std::string dropRecord;
    bool durable;
    bool done;
};

// What an extension record says: before the extension for purpose, the file held bytes
// bytes with checksum crc (CRC-32).
struct ExtensionRecord {
    std::string purpose;
    unsigned long long bytes = 0;
    unsigned long crc = 0;
};

bool readRecord(const std::string& path, ExtensionRecord& record) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t n;
    while ((n = read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* first = std::strchr(text, ' ');
    if (first == nullptr || first == text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(first + 1, &end, 10);
    if (errno != 0 || end == first + 1 || *end != ' ') return false;
    const char* crcText = end + 1;
    const unsigned long long crc = std::strtoull(crcText, &end, 10);
    if (errno != 0 || end == crcText || std::strcmp(end, "\n") != 0 || crc > 0xffffffffULL)
        return false;
    record.purpose.assign(text, static_cast<size_t>(first - text));
    record.bytes = bytes;
    record.crc = static_cast<unsigned long>(crc);
    return true;
}

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Copies from (a missing file is empty) to to, created or emptied. With keep, the copy stops
// once it holds keep's bytes with keep's checksum (kept true); otherwise it holds all of from.
// copied receives the size and checksum of what was copied. False on a failure.
bool copyPrefix(const std::string& from, const std::string& to, const ExtensionRecord* keep,
                ExtensionRecord& copied, bool& kept) {
    kept = false;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 && errno != ENOENT) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        if (in >= 0) ::close(in);
        return false;
    }
    std::vector<char> buffer(256 * 1024);
    unsigned long long total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ok = true;
    while (in >= 0) {
        if (keep && total == keep->bytes && crc == keep->crc) {
            kept = true;
            break;
        }
        size_t want = buffer.size();
        if (keep && total < keep->bytes && keep->bytes - total < want)
            want = static_cast<size_t>(keep->bytes - total);
        ssize_t n = read(in, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        total += static_cast<unsigned long long>(n);
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (in >= 0) ::close(in);
    if (::close(out) != 0) ok = false;
    copied.bytes = total;
    copied.crc = crc;
    return ok;
}

class FlockLock : public FileSystem::Lock {
  public:
    FlockLock(const std::string& path, int fd, bool removeFile)
        : path(path), fd(fd), removeFile(removeFile) {}
    ~FlockLock() override {
        if (removeFile) unlink(path.c_str());
        ::close(fd);
    }

  private:
    std::string path;
    int fd;
    bool removeFile;
};

}  // namespace

std::vector<std::string> RealFileSystem::list(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    for (const DirEntryT& entry : FileUtils::readDirSorted(dir, pattern)) names.push_back(entry.name);
    return names;
}

bool RealFileSystem::unreadable(const std::string& dir) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) return errno != ENOENT;
    DIR* handle = S_ISDIR(info.st_mode) ? opendir(dir.c_str()) : nullptr;
    if (handle == nullptr) return true;
    closedir(handle);
    return false;
}

std::unique_ptr<InputFile> RealFileSystem::openInput(const std::string& path) {
    SmartPointer<FileBase> file = FileFactory::get(path);
    if (file.isNull()) return nullptr;
    FileUtils::verifyPath(path);
    file->open(ACCESS_READ);
    return std::unique_ptr<InputFile>(new RealInput(file));
}

std::string RealFileSystem::temporaryName(const std::string& path) {
    return FileUtils::getDirName(path) + kTemporaryPrefix + FileUtils::getBaseName(path);
}

std::string RealFileSystem::extensionRecordName(const std::string& path) {
    return FileUtils::getDirName(path) + kExtensionPrefix + FileUtils::getBaseName(path) +
           ".record";
}

std::unique_ptr<OutputFile> RealFileSystem::openOutput(const std::string& path, WriteMode mode) {
    if (mode == APPEND) return openAppending(path, nullptr);
    SmartPointer<FileBase> kind = FileFactory::get(path);
    if (kind.isNull()) return nullptr;
    FileUtils::verifyPath(path);
    // The temporary file is of the final file's kind, which its content or name decides.
    const std::string temporary = temporaryName(path);
    FileUtils::remove(temporary, true);
    SmartPointer<FileBase> file(dynamic_cast<FileGZ*>(kind.get())
                                    ? static_cast<FileBase*>(new FileGZ(temporary))
                                    : static_cast<FileBase*>(new FilePlain(temporary)));
    file->open(ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_UNSAFE | ACCESS_NOLOCK);
    return std::unique_ptr<OutputFile>(
        new RealOutput(file, path, extensionRecordName(path), mode != SCRATCH));
}

std::unique_ptr<OutputFile> RealFileSystem::openExtension(const std::string& path,
                                                          const std::string& purpose) {
    return openAppending(path, &purpose);
}

std::unique_ptr<OutputFile> RealFileSystem::openAppending(const std::string& path,
                                                          const std::string* purpose) {
    SmartPointer<FileBase> kind = FileFactory::get(path);
    if (kind.isNull()) return nullptr;
    FileUtils::verifyPath(path);
    const std::string temporary = temporaryName(path);
    FileUtils::remove(temporary, true);
    const std::string recordName = extensionRecordName(path);
    ExtensionRecord earlier;
    const bool same =
        purpose && readRecord(recordName, earlier) && earlier.purpose == *purpose;
    ExtensionRecord copied;
    bool kept = false;
    if (!copyPrefix(path, temporary, same ? &earlier : nullptr, copied, kept)) {
        FileUtils::remove(temporary, true);
        throw FileException(FileException::FL_CANNOT_COPY, path, __FILE__, __LINE__);
    }
    SmartPointer<FileBase> file(dynamic_cast<FileGZ*>(kind.get())
                                    ? static_cast<FileBase*>(new FileGZ(temporary))
                                    : static_cast<FileBase*>(new FilePlain(temporary)));
    try {
        file->open(ACCESS_WRITE | ACCESS_APPEND | ACCESS_UNSAFE | ACCESS_NOLOCK);
    } catch (...) {
        FileUtils::remove(temporary, true);
        throw;
    }
    if (purpose && !kept) {
        // On the disk before the extension can be: a run killed after its extension was in
        // place finds the record when the extension is done again.
        try {
            SmartPointer<FileBase> text(new FilePlain(temporaryName(recordName)));
            text->open(ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_UNSAFE |
                       ACCESS_NOLOCK);
            RealOutput record(text, recordName);
            if (!record.write(*purpose + " " + std::to_string(copied.bytes) + " " +
                              std::to_string(copied.crc) + "\n")) {
                record.abandon();
                throw FileException(FileException::FL_WRITE, recordName, __FILE__, __LINE__);
            }
            record.commit();
        } catch (...) {
            try {
                file->abort();
            } catch (...) {
                // The temporary file goes anyway.
            }
            FileUtils::remove(temporary, true);
            throw;
        }
    }
    std::unique_ptr<OutputFile> output(new RealOutput(file, path));
    return output;
}

bool RealFileSystem::remove(const std::string& path) { return FileUtils::remove(path, true); }

bool RealFileSystem::makeDirectories(const std::string& path) {
    return FileUtils::verifyPath(path);
}

std::unique_ptr<FileSystem::Lock> RealFileSystem::lock(const std::string& path, bool& busy,
                                                       std::string& why) {
    return takeLock(path, busy, why, false);
}

std::unique_ptr<FileSystem::Lock> RealFileSystem::lockShared(const std::string& path, bool& busy,
                                                             std::string& why) {
    return takeLock(path, busy, why, true);
}

std::unique_ptr<FileSystem::Lock> RealFileSystem::takeLock(const std::string& path, bool& busy,
                                                           std::string& why, bool shared) {
    busy = false;
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = std::string("Cannot open the run lock \"") + path + "\": " + std::strerror(errno);
            return nullptr;
        }
        int rc;
        while ((rc = flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int error = errno;
            busy = error == EWOULDBLOCK;
            why = busy ? std::string()
                       : std::string("Cannot take the run lock \"") + path +
                             "\": " + std::strerror(error);
            ::close(fd);
            return nullptr;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return std::unique_ptr<Lock>(new FlockLock(path, fd, !shared));
        ::close(fd);
    }
}

}  // namespace Quelto
