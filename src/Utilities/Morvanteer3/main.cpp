// Process entry of nesk: builds the archive for the period given on the command line.
// Exit status 0 after a complete build, 1 after a configuration failure, a failed or
// aborted build, or a build stopped by SIGINT/SIGTERM. "nesk --help" and "nesk --version"
// (alone on the command line) print the usage text or the version on standard output.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "Exception/Exception.h"
#include "Logger/LogMessenger.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::NESK;

namespace {

const char* const FatalText = "Fatal error while running Morvanteer.";

// One build at a time per archive: an flock on "nesk.run.lock" in the archive directory,
// held while the build runs. The kernel releases it however the holder ends, so a lock file
// left by a run that crashed blocks nothing. The holder removes the file when it is done;
// a run that locked a file removed meanwhile tries again on the new one, so two runs never
// hold locks on different files at once.
class RunLock {
  public:
    explicit RunLock(const std::string& archiveDir) : path(archiveDir + "nesk.run.lock") {}
    ~RunLock() {
        if (fd < 0) return;
        unlink(path.c_str());
        close(fd);
    }

    // True once the lock is held; otherwise writes why the run cannot start to standard
    // error.
    bool take() {
        for (;;) {
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return fail("Cannot open the run lock");
            int rc;
            while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            if (rc != 0) {
                if (errno != EWOULDBLOCK) return fail("Cannot take the run lock");
                std::cerr << "Another nesk is building this archive (run lock \"" << path
                          << "\" is held); not started." << std::endl;
                close(fd);
                fd = -1;
                return false;
            }
            struct stat held, named;
            if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return true;
            close(fd);
            fd = -1;
        }
    }

  private:
    bool fail(const char* what) {
        std::cerr << what << " \"" << path << "\": " << std::strerror(errno) << std::endl;
        if (fd >= 0) close(fd);
        fd = -1;
        return false;
    }

    std::string path;
    int fd = -1;
};

int build(NESK& nesk) {
    try {
        if (!nesk.configure()) {
            std::cerr << "Unable to configure." << std::endl;
            std::cerr << nesk.usage() << std::endl;
            return 1;
        }
        RunLock lock(nesk.archiveDir);
        if (!lock.take()) return 1;
        if (!nesk.run()) {
            std::cerr << FatalText << std::endl;
            return 1;
        }
        if (nesk.interrupted) {
            if (nesk.lastDayBuilt.empty())
                std::cerr << "Stopped by a signal before any day was built." << std::endl;
            else
                std::cerr << "Stopped by a signal; last day built: " << nesk.lastDayBuilt
                          << std::endl;
            return 1;
        }
        return 0;
    } catch (const Quelto::Exception& e) {
        std::cerr << FatalText << std::endl << e.getDetailedMessage() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << FatalText << std::endl << e.what() << std::endl;
    } catch (...) {
        std::cerr << FatalText << std::endl << "Unknown error." << std::endl;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << NESK().usage();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "nesk " << NESK_VERSION << std::endl;
        return 0;
    }
    // Errors reach the operator on standard error too, not only the log file.
    Quelto::LogMessenger::echoErrors("nesk");
    std::signal(SIGABRT, NESK::signal_quit);
    std::signal(SIGINT, NESK::signal_quit);
    std::signal(SIGTERM, NESK::signal_quit);
    int status;
    {
        NESK nesk(argc, argv);
        status = build(nesk);
    }
    return status;
}
