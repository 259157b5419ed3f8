/*
 * Sends a decoded record down two paths: a long line to the agent's file and, for chosen numbered
 * messages, a short one to standard error. send does the lookup and formatting, then calls echo
 * before writeToFile, so the terminal copy does not wait on the file's result. The catalogue
 * pointer and the echo settings are static and shared by all messengers, while each messenger has
 * its own agent.
 */
#include "Logger/LogMessenger.h"

#include <iostream>

#include "Exception/TimeException.h"

namespace Quelto {

LogCommons* LogMessenger::Messages = nullptr;
std::string LogMessenger::EchoProgram;
unsigned long LogMessenger::EchoWarningModule = 0;
std::map<uint64_t, int> LogMessenger::EchoCounts;
std::function<void()> LogMessenger::BeforeEcho;

LogMessenger::LogMessenger() { agent.setFile("Quelto_Debug.log"); }

LogMessenger::~LogMessenger() {}

bool LogMessenger::send(const std::string& encoded) {
    MessageT record;
    if (!LogCommons::decodeMessage(encoded, record)) return false;
    bool complete = false;
    std::string text;
    if (record.isLog &&
        ((Messages && Messages->getMessage(record.module, record.messageNumber, text)) ||
         LogCommons::builtin().getMessage(record.module, record.messageNumber, text))) {
        LogCommons::completeMessage(text, record.text);
        record.text = text;
        complete = true;
    }
    std::string line;
    try {
        line = LogCommons::formatMessage(record, true, complete);
    } catch (TimeException& e) {
        // A record whose time cannot be formatted still leaves a line: the exception's details
        // take its place.
        e.addLocation("Logger/LogMessenger", 72);
        line = e.getDetailedMessage();
    }
    if (!EchoProgram.empty() && record.isLog &&
        ((record.severity >= LOG_ERROR && record.severity <= LOG_FATAL) ||
         (record.severity == LOG_WARNING && record.module == EchoWarningModule)))
        echo(record, complete);
    return writeToFile(line);
}

void LogMessenger::echo(const MessageT& record, bool complete) {
    // Module in the upper 32 bits, number in the lower: module 3, message 7 gives
    // 0x0000000300000007.
    const uint64_t key = (static_cast<uint64_t>(record.module) << 32) | record.messageNumber;
    int& count = EchoCounts[key];
    if (count > EchoLimit) return;
    if (BeforeEcho) BeforeEcho();
    const std::string head = EchoProgram + ": " + LogCommons::getSeverityString(record.severity) + ": ";
    // The short form is the severity digit, the message id and the text.
    std::string text = LogCommons::formatMessage(record, false, complete).substr(1);
    // With EchoLimit 20, calls 1 to 20 print in full, call 21 raises the count to 21 and prints
    // the notice with the id alone, and later calls return at the check above.
    if (++count > EchoLimit) {
        std::cerr << head << text.substr(0, text.find(' ')) << " repeats; further ones are in the log only."
                  << std::endl;
        return;
    }
    // Continuation lines (an exception's trail: the file, the place) join the first line, so
    // that one line says what failed and where.
    std::string one;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            one += text[i];
            continue;
        }
        // Skips the indent and '>' marks of the next line, so "a\n > b" becomes "a b"; stepping to
        // next - 1 lets the loop's ++i land on 'b'.
        size_t next = text.find_first_not_of(" >", i + 1);
        one += ' ';
        if (next == std::string::npos) break;
        i = next - 1;
    }
    std::cerr << head << one << std::endl;
}

void LogMessenger::echoWarnings(unsigned long module) { EchoWarningModule = module; }

void LogMessenger::beforeEcho(std::function<void()> hook) { BeforeEcho = std::move(hook); }

void LogMessenger::echoErrors(const std::string& program) {
    EchoProgram = program;
    EchoCounts.clear();
}

bool LogMessenger::writeToFile(const std::string& line) { return agent.write(line); }

bool LogMessenger::setDefaultFilename(const std::string& name) { return agent.setFile(name); }

void LogMessenger::setLogMessages(LogCommons& catalogue) { Messages = &catalogue; }

}  // namespace Quelto
