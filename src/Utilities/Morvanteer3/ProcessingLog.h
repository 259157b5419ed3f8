// ProcessingLog: the optional processing log (nesk.log.processing): one line per step of
// the run, in "<log dir>/NESK-processing-<local basic time>-<pid>.log", opened at the
// first line and flushed after every line. Lines are dropped while the log is off or its
// directory cannot be found or made.
#ifndef QUELTO_PROCESSINGLOG_H
#define QUELTO_PROCESSINGLOG_H

#include <string>

#include "File/BasicFile.h"

namespace Quelto {

class ConfReader;

class ProcessingLog {
  public:
    ProcessingLog() : enabled(false), conf(nullptr) {}
    ~ProcessingLog() { file.close(); }

    // Turns the log on; the directory is Quelto.directories.log of conf.
    void enable(const ConfReader* configuration) {
        enabled = true;
        conf = configuration;
    }
    void logProc(const std::string& line);

    static std::string processingLogName(const std::string& directory);

  private:
    bool enabled;
    const ConfReader* conf;
    BasicFile file;
};

}  // namespace Quelto

#endif
