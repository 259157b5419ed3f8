// Runs a collector command (such as "lmutil lmstat -a -c 27000@server") and captures what
// it prints.
//
// Contract: the command is split into words at blanks (double or single quotes group
// words; no other shell syntax) and started with execvp, so nothing in it is interpreted by
// a shell. Standard output and standard error are captured together, at most MaxOutput
// bytes (the rest is read and dropped). A command still running after the time limit is
// killed. run returns false, with `why`, when the command could not be started, was
// killed or printed too much; its exit status is given back but not judged (lmstat's
// status is not reliable).
#ifndef QUELTO_COMMANDRUNNER_H
#define QUELTO_COMMANDRUNNER_H

#include <string>
#include <vector>

namespace Quelto {

class CommandRunner {
  public:
    static const size_t MaxOutput = 64 * 1024 * 1024;

    static bool split(const std::string& command, std::vector<std::string>& words,
                      std::string& why);
    static bool run(const std::string& command, int timeoutSeconds, std::string& output,
                    int& exitStatus, std::string& why);
};

}  // namespace Quelto

#endif
