// RunDirectory: the private temporary directory of one run, "nesk-run-XXXXXX/" inside the
// configured temporary directory, so that runs sharing that directory never see each
// other's temporary files.
//
// The run holds an flock lock on the directory for its whole life; the kernel releases it
// however the run ends. Creating a run directory first removes every sibling "nesk-run-*"
// directory whose lock can be taken: only a run that died leaves one unlocked. The object
// removes its directory and what lies in it when it goes. Temporary files are flat: the
// directory holds no subdirectories.
#ifndef QUELTO_RUNDIRECTORY_H
#define QUELTO_RUNDIRECTORY_H

#include <string>

namespace Quelto {

class RunDirectory {
  public:
    RunDirectory() : fd(-1) {}
    ~RunDirectory();
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    // Makes and locks a new run directory inside parent (which ends in "/"); false with why
    // set when it cannot.
    bool create(const std::string& parent, std::string& why);
    // The directory with a trailing "/"; empty before a successful create.
    const std::string& path() const { return dir; }

    // Removes the directories of dead runs inside parent; answers how many went.
    static int removeAbandoned(const std::string& parent);

  private:
    int fd;
    std::string dir;
};

}  // namespace Quelto

#endif
