// Turns encoded records into log lines: decodes, looks the message text up in the
// process-wide catalogue (Messages), expands the parameters, formats the long form and
// writes it through its own LoggerAgentFile, which writes to "Quelto_Debug.log" until a
// default file name is set. Records that do not decode are not written (send is false).
#ifndef QUELTO_LOGMESSENGER_H
#define QUELTO_LOGMESSENGER_H

#include <string>

#include "Logger/LogCommons.h"
#include "Logger/LoggerAgentFile.h"

namespace Quelto {

class LogMessenger {
  public:
    LogMessenger();
    virtual ~LogMessenger();
    LogMessenger(const LogMessenger&) = delete;
    LogMessenger& operator=(const LogMessenger&) = delete;

    virtual bool send(const std::string& encoded);
    bool writeToFile(const std::string& line);
    bool setDefaultFilename(const std::string& name);
    LoggerAgentFile& getAgent() { return agent; }

    // Makes `catalogue` the process-wide one (it must outlive its use).
    static void setLogMessages(LogCommons& catalogue);
    static LogCommons* Messages;

  private:
    LoggerAgentFile agent;
};

}  // namespace Quelto

#endif
