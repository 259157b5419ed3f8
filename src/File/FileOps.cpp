/*
 * Wraps POSIX file calls so that failures come back as return values. The operations that change
 * files store errno in the shared LastError, which the next such operation overwrites, so callers
 * read it right after a failure. rename tries the system call first and falls back on copy and
 * remove; copy moves the data through writeAll and deletes an unfinished target.
 */
#include "File/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Quelto {

int FileOps::LastError = 0;

namespace {

// A time of -5 becomes 0, and 2147483648 becomes 2147483647.
DateTimeT toFields(time_t t) {
    // Times outside the 32-bit range of DateTime are clamped into it.
    long long v = static_cast<long long>(t);
    if (v < 0) v = 0;
    if (v > INT32_MAX) v = INT32_MAX;
    return DateTime(static_cast<long>(v)).getDateTime();
}

bool writeAll(int fd, const char* data, size_t n) {
    // A chunk written only partly is retried with the rest: at most eleven write calls.
    for (int call = 0; call < 11 && n > 0; ++call) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            // An interrupted call is repeated, but it uses up one of the eleven tries.
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    // Short writes set no errno. The caller clears it beforehand, so a 0 here means the tries ran
    // out, and EIO stands in.
    if (n > 0 && errno == 0) errno = EIO;
    return n == 0;
}

}  // namespace

bool FileOps::hasWildcard(const std::string& name) {
    return name.find_first_of("?*") != std::string::npos;
}

// stat does not open the file, so this cannot block, and it follows links: a link to a pipe counts
// as one.
bool FileOps::isPipe(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool FileOps::getFileInfo(const std::string& name, FileInfoT& info) {
    // Resetting first means that a false result still leaves defined values, with the name as
    // path.
    info = FileInfoT();
    info.path = name;
    if (name.empty() || hasWildcard(name)) return false;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return false;
    info.exists = true;
    // With a null buffer realpath allocates the result, which has to be released with free.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved) {
        info.path = resolved;
        ::free(resolved);
    }
    unsigned long long size = static_cast<unsigned long long>(st.st_size);
    info.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    uint16_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= ATTR_DIRECTORY;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISCHR(st.st_mode)) attributes |= ATTR_FILE;
    info.attributes = attributes;
    info.creationTime = DateTime(0L).getDateTime();
    info.lastAccess = toFields(st.st_atime);
    info.lastWrite = toFields(st.st_mtime);
    return true;
}

bool FileOps::exists(const std::string& name) {
    FileInfoT info;
    return getFileInfo(name, info) && info.exists;
}

bool FileOps::isDir(const std::string& name) {
    if (name.empty() || hasWildcard(name)) return false;
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileOps::remove(const std::string& name) {
    if (::remove(name.c_str()) != 0) {
        LastError = errno;
        return false;
    }
    LastError = 0;
    return true;
}

bool FileOps::rename(const std::string& from, const std::string& to, bool overwrite) {
    if (exists(to) && !overwrite) {
        LastError = EEXIST;
        return false;
    }
    struct stat st;
    // lstat looks at the link itself, so a link whose target is missing can still be moved.
    if (::lstat(from.c_str(), &st) != 0) {
        // Nothing to move: keep the target as it is.
        LastError = errno;
        return false;
    }
    // The system's rename replaces an existing target atomically, so readers never find
    // the name missing.
    if (::rename(from.c_str(), to.c_str()) == 0) {
        LastError = 0;
        return true;
    }
    // Saved at once, because the calls that follow may change errno. It is reported only if copy
    // and remove left LastError at 0.
    int renameError = errno;
    if (copy(from, to, overwrite) && remove(from)) {
        LastError = 0;
        return true;
    }
    if (LastError == 0) LastError = renameError;
    return false;
}

bool FileOps::copy(const std::string& from, const std::string& to, bool overwrite) {
    struct stat src;
    if (::stat(from.c_str(), &src) != 0) {
        LastError = errno;
        return false;
    }
    struct stat dst;
    if (::stat(to.c_str(), &dst) == 0) {
        if (!overwrite) {
            LastError = EEXIST;
            return false;
        }
        // Comparing device and inode also recognises the same file under another name, through a
        // link for instance.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            // Copying a file onto itself would destroy it.
            LastError = EINVAL;
            return false;
        }
        // Removing the old target makes the copy a new file instead of writing into one that other
        // hard links share. From here on its old content is gone under this name.
        if (::remove(to.c_str()) != 0) {
            LastError = errno;
            return false;
        }
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        LastError = errno;
        return false;
    }
    // The new file gets 0666 less the umask; permissions of the source are not carried over.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        LastError = errno;
        ::close(in);
        return false;
    }
    char buffer[8192];
    bool ok = true;
    for (;;) {
        // A file of 20000 bytes arrives as 8192, 8192 and 3616, then 0 marks the end.
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        errno = 0;
        if (!writeAll(out, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    // Kept before the closes, which may overwrite errno.
    int error = errno;
    ::close(in);
    // Closing can report a delayed write error. It counts only if nothing failed before, so the
    // first error is the one kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::remove(to.c_str());
        LastError = error ? error : EIO;
        return false;
    }
    LastError = 0;
    return true;
}

bool FileOps::makeDir(const std::string& name) {
    if (::mkdir(name.c_str(), 0755) != 0) {
        LastError = errno;
        return false;
    }
    LastError = 0;
    return true;
}

std::vector<DirEntryT> FileOps::readDir(const std::string& dir, const std::string& pattern) {
    std::vector<DirEntryT> entries;
    if (dir.empty()) return entries;
    std::string base = dir;
    char last = base.back();
    // Entry names are appended to base below, so "logs" has to become "logs/".
    if (last != '/' && last != '\\') base += '/';
    DIR* handle = ::opendir(base.c_str());
    if (!handle) return entries;
    while (struct dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) != 0) continue;
        DirEntryT item;
        item.name = name;
        // isDir follows links, so a link to a directory is not listed as a file.
        item.isFile = !isDir(base + name);
        entries.push_back(item);
    }
    ::closedir(handle);
    return entries;
}

bool FileOps::setFileAttributes(const std::string& name, unsigned short attributes) {
    switch (attributes) {
        case ATTR_WRITABLE:
            return ::chmod(name.c_str(), 0644) == 0;
        case ATTR_READONLY:
            return ::chmod(name.c_str(), 0444) == 0;
        // These values succeed without touching the file.
        case 1:
        case 16:
        case 32:
        case 128:
        case 256:
            return true;
        default:
            return false;
    }
}

int FileOps::getLastError() { return LastError; }

}  // namespace Quelto
