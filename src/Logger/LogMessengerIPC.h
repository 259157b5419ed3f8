// A LogMessenger that, after writing the line to its file, also offers every numbered
// message (not debug lines) to the suite's central service "Quelto_Core" as a "LOGMSG".
// This platform has no channel to that service: the offer always fails with an
// IPCException, which is swallowed, so the result is that of the file write.
#ifndef QUELTO_LOGMESSENGERIPC_H
#define QUELTO_LOGMESSENGERIPC_H

#include <string>

#include "Logger/LogMessenger.h"

namespace Quelto {

class LogMessengerIPC : public LogMessenger {
  public:
    LogMessengerIPC();
    ~LogMessengerIPC() override;

    bool send(const std::string& encoded) override;

  private:
    // Hands a message of `type` to the service; throws IPCException when it cannot.
    static void sendToService(const std::string& service, const std::string& type,
                              const std::string& text);
};

}  // namespace Quelto

#endif
