/*
 * Gives a run its own locked temporary directory and removes those whose lock no one holds. create
 * clears abandoned siblings, makes a uniquely named directory, locks it and checks that the path
 * still leads to it. The descriptor then stays open, because closing it would release the lock.
 * removeAbandoned uses the same pair of lock and check, so it passes over a directory that a live
 * run has locked.
 */
#include "Utilities/Morvanteer3/RunDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Quelto {

namespace {

const char kPrefix[] = "nesk-run-";

// Removes the files of a flat directory and the directory itself.
void removeTree(const std::string& path) {
    if (DIR* handle = opendir(path.c_str())) {
        // Names are gathered before the first unlink, so the directory does not change while
        // readdir walks it.
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(handle)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(handle);
        for (const std::string& name : names) unlink((path + "/" + name).c_str());
    }
    rmdir(path.c_str());
}

// An flock lock on the directory itself; -1 when it is held elsewhere or cannot be taken.
int lockDirectory(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link in place of the directory. O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor, which would keep the lock alive.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    int rc;
    // LOCK_NB makes a held lock fail at once; only a call interrupted by a signal is repeated.
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The locked descriptor still names the directory at path (no one removed it meanwhile).
bool stillNamed(int fd, const std::string& path) {
    // The lock belongs to the opened directory, not to its name, which may since have been removed
    // or given to another. Device and inode together identify a directory, and lstat does not
    // follow a link at path.
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int RunDirectory::removeAbandoned(const std::string& parent) {
    std::vector<std::string> names;
    if (DIR* handle = opendir(parent.c_str())) {
        while (struct dirent* entry = readdir(handle)) {
            if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) == 0)
                names.push_back(entry->d_name);
        }
        closedir(handle);
    }
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = parent + name;
        int fd = lockDirectory(path);
        if (fd < 0) continue;
        if (stillNamed(fd, path)) {
            removeTree(path);
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

bool RunDirectory::create(const std::string& parent, std::string& why) {
    removeAbandoned(parent);
    // Only losing the new directory to another run is worth another try; a failing mkdtemp ends
    // the loop at once.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = parent + kPrefix + "XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable buffer with a
        // terminating zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            why = "Cannot create a directory in \"" + parent + "\": " + std::strerror(errno);
            return false;
        }
        const std::string path(name.data());
        int held = lockDirectory(path);
        // Another run's clean-up may have taken the new directory before it was locked.
        if (held < 0) continue;
        if (!stillNamed(held, path)) {
            ::close(held);
            continue;
        }
        fd = held;
        dir = path + "/";
        return true;
    }
    why = "Cannot lock a directory in \"" + parent + "\"";
    return false;
}

RunDirectory::~RunDirectory() {
    // A negative fd means that create never succeeded, so there is nothing to remove.
    if (fd < 0) return;
    std::string path = dir;
    path.pop_back();
    // The lock is held until the directory is gone, so another run's clean-up cannot work on it at
    // the same time.
    removeTree(path);
    ::close(fd);
}

}  // namespace Quelto
