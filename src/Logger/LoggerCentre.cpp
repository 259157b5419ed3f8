/*
 * Completes a record in place, so the caller's message is changed by send, and passes its encoded
 * form to the messenger; a failed encoding ends the call before the messenger is reached.
 */
#include "Logger/LoggerCentre.h"

namespace Quelto {

std::string LoggerCentre::ID;
bool LoggerCentre::ThreadID = false;

LoggerCentre::LoggerCentre(ApplicationIDT app, SmartPointer<LogMessenger> m)
    : application(app), messenger(m) {}

LoggerCentre::~LoggerCentre() { messenger.setNull(); }

bool LoggerCentre::send(MessageT& message) const {
    message.application = application;
    // With ID "nesk" and ThreadID on, the text "x" becomes "nesk.0: x".
    if (!message.isLog && (!ID.empty() || ThreadID)) {
        std::string prefix;
        if (!ID.empty()) prefix = ID + ".";
        if (ThreadID) prefix += "0";
        message.text = prefix + ": " + message.text;
    }
    std::string encoded;
    if (!LogCommons::encodeMessage(message, encoded)) return false;
    return sendMessage(encoded);
}

bool LoggerCentre::sendMessage(const std::string& encoded) const {
    if (messenger.isNull()) return false;
    return messenger->send(encoded);
}

void LoggerCentre::setID(const std::string& id) { ID = id; }
void LoggerCentre::logThreadID(bool on) { ThreadID = on; }

}  // namespace Quelto
