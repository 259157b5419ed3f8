#include "Logger/LogMessenger.h"

#include "Exception/TimeException.h"

namespace Quelto {

LogCommons* LogMessenger::Messages = nullptr;

LogMessenger::LogMessenger() { agent.setFile("Quelto_Debug.log"); }

LogMessenger::~LogMessenger() {}

bool LogMessenger::send(const std::string& encoded) {
    MessageT record;
    if (!LogCommons::decodeMessage(encoded, record)) return false;
    bool complete = false;
    std::string text;
    if (record.isLog && Messages &&
        Messages->getMessage(record.module, record.messageNumber, text)) {
        LogCommons::completeMessage(text, record.text);
        record.text = text;
        complete = true;
    }
    std::string line;
    try {
        line = LogCommons::formatMessage(record, true, complete);
    } catch (TimeException& e) {
        e.addLocation("Logger/LogMessenger", 72);
        line = e.getDetailedMessage();
    }
    return writeToFile(line);
}

bool LogMessenger::writeToFile(const std::string& line) { return agent.write(line); }

bool LogMessenger::setDefaultFilename(const std::string& name) { return agent.setFile(name); }

void LogMessenger::setLogMessages(LogCommons& catalogue) { Messages = &catalogue; }

}  // namespace Quelto
