// Turns encoded records into log lines: decodes, looks the message text up in the
// process-wide catalogue (Messages, else the compiled-in one), expands the parameters,
// formats the long form and writes it through its own LoggerAgentFile, which writes to
// "Quelto_Debug.log" until a default file name is set. Records that do not decode are not
// written (send is false).
#ifndef QUELTO_LOGMESSENGER_H
#define QUELTO_LOGMESSENGER_H

#include <cstdint>
#include <functional>
#include <map>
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
    // From now on every numbered message of severity error or fatal is also written to
    // standard error as one line, "<program>: <SEVERITY>: (<id>) <text>", its continuation
    // lines joined to it; after EchoLimit lines of one message number a last line says that
    // further ones go to the log only. An empty name stops it.
    static void echoErrors(const std::string& program);
    static constexpr int EchoLimit = 20;
    // Numbered warnings of module are echoed the same way (0: none).
    static void echoWarnings(unsigned long module);
    // Called before each echo is written (a progress line on the terminal makes room);
    // null: nothing.
    static void beforeEcho(std::function<void()> hook);

  private:
    static void echo(const MessageT& record, bool complete);

    static std::string EchoProgram;
    static unsigned long EchoWarningModule;
    static std::map<uint64_t, int> EchoCounts;
    static std::function<void()> BeforeEcho;
    LoggerAgentFile agent;
};

}  // namespace Quelto

#endif
