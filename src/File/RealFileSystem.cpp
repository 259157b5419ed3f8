#include "File/RealFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Exception/FileException.h"
#include "File/FileFactory.h"
#include "File/FileGZ.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"

namespace Quelto {

const char RealFileSystem::kTemporaryPrefix[] = ".nesk-partial.";

namespace {

class RealInput : public InputFile {
  public:
    explicit RealInput(SmartPointer<FileBase> file) : file(file) {}
    ~RealInput() override { close(); }

    bool readLine(std::string& line) override {
        if (file->atEOF()) return false;
        try {
            line = file->readLine();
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
// name and flushes the directory, so the final name only ever holds a complete file.
class RealOutput : public OutputFile {
  public:
    RealOutput(SmartPointer<FileBase> file, const std::string& finalName)
        : file(file), finalName(finalName), done(false) {}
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
        if (!syncPath(temporary, false)) {
            FileUtils::remove(temporary, true);
            throw FileException(FileException::FL_CANNOT_CLOSE, finalName, __FILE__, __LINE__);
        }
        if (std::rename(temporary.c_str(), finalName.c_str()) != 0) {
            FileUtils::remove(temporary, true);
            throw FileException(FileException::FL_RENAME, finalName, __FILE__, __LINE__);
        }
        std::string dir = FileUtils::getDirName(finalName);
        if (dir.empty()) dir = ".";
        if (!syncPath(dir, true))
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
    bool done;
};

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

std::unique_ptr<OutputFile> RealFileSystem::openOutput(const std::string& path, WriteMode mode) {
    SmartPointer<FileBase> kind = FileFactory::get(path);
    if (kind.isNull()) return nullptr;
    FileUtils::verifyPath(path);
    // The temporary file is of the final file's kind, which its content or name decides.
    const std::string temporary = temporaryName(path);
    FileUtils::remove(temporary, true);
    SmartPointer<FileBase> file(dynamic_cast<FileGZ*>(kind.get())
                                    ? static_cast<FileBase*>(new FileGZ(temporary))
                                    : static_cast<FileBase*>(new FilePlain(temporary)));
    if (mode == APPEND) {
        if (FileUtils::exists(path) && !FileUtils::copy(path, temporary, true)) {
            FileUtils::remove(temporary, true);
            throw FileException(FileException::FL_CANNOT_COPY, path, __FILE__, __LINE__);
        }
        file->open(ACCESS_WRITE | ACCESS_APPEND | ACCESS_UNSAFE | ACCESS_NOLOCK);
    } else {
        file->open(ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_UNSAFE | ACCESS_NOLOCK);
    }
    return std::unique_ptr<OutputFile>(new RealOutput(file, path));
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
