/*
 * Holds an flock on a file in the archive directory while the object lives. take opens the file
 * and polls until the deadline; on success fd stays open, and closing it in the destructor gives
 * up the lock. Call take only on an object that holds no lock, because it overwrites fd.
 */
#include "Import/ImportLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace Quelto {

ImportLock::ImportLock(const std::string& archiveDir)
    : path(archiveDir + (archiveDir.empty() || archiveDir.back() == '/' ? "" : "/") +
           ".nesk-import.lock") {}

ImportLock::~ImportLock() {
    if (fd >= 0) close(fd);
}

bool ImportLock::take(int timeoutSeconds, std::string& why) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        why = "cannot open the import lock \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // flock has no timeout, hence the non-blocking attempts. Trying before looking at the
        // clock means that a timeout of 0 still makes one attempt.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot take the import lock \"" + path + "\": " + std::strerror(errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = "another import into this archive held \"" + path + "\" for more than " +
                  std::to_string(timeoutSeconds) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close(fd);
    fd = -1;
    return false;
}

}  // namespace Quelto
