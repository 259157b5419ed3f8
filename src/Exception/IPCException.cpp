/*
 * Renders messaging failure codes by looking them up in a table of fixed texts.
 */
#include "Exception/IPCException.h"

namespace Quelto {

namespace {
struct CodeText {
    const char* name;
    const char* text;
};
// Positions must match the IC_ enum: IC_CANNOT_SEND is 5 and finds the sixth entry.
const CodeText kCodes[] = {
    {"IC_NONE", "No exception!"},
    {"IC_NO_MESSAGE_FILE", "Cannot find message file for IPC."},
    {"IC_CANNOT_CREATE_COMM", "Unable to create communication channel."},
    {"IC_NOT_SENDER", "Receiver cannot send."},
    {"IC_NOT_RECEIVER", "Sender cannot receive."},
    {"IC_CANNOT_SEND", "Unable to send message."},
    {"IC_CANNOT_RECEIVE", "Unable to receive messages."},
    {"IC_MEM", "Out of memory."},
};
}  // namespace

IPCException::IPCException(int c) : Exception(c) {}

std::string IPCException::getMessage() const {
    const int n = static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
    // The range check comes before the lookup, so a code such as 8 or -1 never reaches the table.
    if (code >= 0 && code < n) return createMessage("IPC", kCodes[code].name, kCodes[code].text);
    return createMessage("IPC", "", "");
}

}  // namespace Quelto
