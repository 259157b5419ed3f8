#include "Logger/LogMessengerIPC.h"

#include "Exception/IPCException.h"

namespace Quelto {

LogMessengerIPC::LogMessengerIPC() {}
LogMessengerIPC::~LogMessengerIPC() {}

bool LogMessengerIPC::send(const std::string& encoded) {
    bool written = LogMessenger::send(encoded);
    if (!LogCommons::isDebug(encoded)) {
        try {
            sendToService("Quelto_Core", "LOGMSG", encoded);
        } catch (IPCException&) {
            // No central service on this platform: the file line is all there is.
        }
    }
    return written;
}

void LogMessengerIPC::sendToService(const std::string&, const std::string&, const std::string&) {
    throw IPCException(IPCException::IC_CANNOT_CREATE_COMM);
}

}  // namespace Quelto
