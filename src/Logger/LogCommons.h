// The message catalogue and the vocabulary of log records.
//
// A LogCommons object owns the catalogue: message texts keyed by "<module>.<number>", filled
// by loadMessages from "<dir>/LogMessages/*.mess" (first text of a key wins) and read only
// afterwards. The same files are compiled into the program (builtin()), so that a message
// has its text also before or without a catalogue in the configuration directory. Everything else is class-wide and stateless: severity and module/application
// tables, the record type MessageT with its encoded text form (fields each followed by
// 0x1C), parameter expansion (completeMessage) and the one-line form of a record
// (formatMessage). None of the static operations throws for any input: malformed encoded
// records decode to false, unknown ids render as "<<Unknown>>", and completeMessage never
// reads outside its arguments whatever "%" and delimiter bytes they hold.
#ifndef QUELTO_LOGCOMMONS_H
#define QUELTO_LOGCOMMONS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Time/DateTime.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class LoggerAgent;

enum LogSeverityT : int32_t {
    LOG_NOTICE = 0,
    LOG_WARNING = 1,
    LOG_ERROR = 2,
    LOG_CRITICAL = 3,
    LOG_FATAL = 4,
    LOG_NONE = 5,    // nothing is logged ("NONE" or "NOTHING" in configuration)
    LOG_UNKNOWN = 6  // not recognised
};

// Global time-stamp mode copied into every record ("log.time": "local" or "zulu").
enum TimeStampE : int32_t { TS_NOT_SET = 0, TS_LOCAL = 1, TS_ZULU = 2 };

// Components that log (0..38); names outside the table convert to MOD_UNKNOWN.
typedef uint32_t ModuleIDT;
enum : ModuleIDT {
    MOD_CORE = 0,
    MOD_CONFIGURATION = 1,
    MOD_LOGGER = 2,
    MOD_TIME = 4,
    MOD_FILE = 5,
    MOD_IPC = 6,
    MOD_NESK = 27,
    MOD_UNKNOWN = 45
};

// Programs of the suite (0..34); the archive builder is APP_NESK.
typedef uint32_t ApplicationIDT;
enum : ApplicationIDT { APP_CORE = 0, APP_NESK = 23, APP_UNKNOWN = 45 };

// Result of LogCommons::loadMessages.
struct MessageStatus {
    bool ok = false;    // loading ran to the end
    std::string error;  // "OUT OF MEMORY", a file error's detailed code, or "Unknown"
    std::vector<std::string> loadedModules;    // base names, in directory order
    std::vector<std::string> rejectedModules;  // base names passed over
    std::vector<int32_t> messageCounts;        // message lines per loaded module
};

// One log record as it travels from a logger unit to a log agent.
struct MessageT {
    bool isLog = true;  // true: numbered message; false: debug line
    uint32_t application = 0;
    uint32_t module = 0;
    DateTime time;
    TimeStampE timeStampMode = TS_NOT_SET;  // not part of the encoded record
    LogSeverityT severity = LOG_NOTICE;
    int32_t debugLevel = 0;
    uint32_t messageNumber = 0;  // debug lines carry LogCommons::MsgDebug
    std::string text;            // messages: the parameter list text; debug lines: the line itself
};

class LogCommons {
  public:
    static constexpr uint32_t MsgDebug = 99999;
    static constexpr char FieldSeparator = 0x1C;
    static constexpr int ModuleCount = 39;
    static constexpr int ApplicationCount = 35;

    LogCommons();
    virtual ~LogCommons();

    // Loads "<directory>/LogMessages/*.mess" (regular files only). `modules` is "all" or a
    // text that must contain a file's base name for it to be loaded. Never throws.
    MessageStatus loadMessages(const std::string& directory, const std::string& modules);
    // Adds the messages of one catalogue file's text (lines "<number> : <text>") for
    // `module`; the first text of a key wins. Returns the message lines read.
    int32_t addMessages(ModuleIDT module, const std::string& text);
    // The catalogue compiled into the program from the installed catalogue files: the texts
    // used for a message that the loaded catalogue does not hold (or before one is loaded).
    static const LogCommons& builtin();
    // Copies the text of `number` of `module` into `text`; false when it is not there.
    bool getMessage(ModuleIDT module, unsigned int number, std::string& text) const;
    // Number of distinct message keys held.
    size_t getMessageCount() const { return messages.size(); }

    // "NOTICE".."FATAL" for 0..4, empty otherwise.
    static std::string getSeverityString(LogSeverityT severity);
    // Exact, case-sensitive: "NONE"/"NOTHING" give 5, the five names 0..4, anything else 6.
    static LogSeverityT convertSeverity(const std::string& text);
    // Display name, "<<Unknown>>" outside the table.
    static std::string getModuleString(ModuleIDT module);
    // Lower-case name used in catalogue file names, empty outside the table.
    static std::string getModuleFileName(ModuleIDT module);
    // Case-insensitive; MOD_UNKNOWN (45) when no row has the name.
    static ModuleIDT convertModuleID(const std::string& name);
    static std::string getApplicationString(ApplicationIDT application);
    // Case-insensitive; APP_UNKNOWN (45) when no row has the name.
    static ApplicationIDT convertApplicationID(const std::string& name);

    // "(23.27.05)"; for MsgDebug "(23.27)" followed by three spaces.
    static std::string getMessageID(ApplicationIDT application, ModuleIDT module,
                                    unsigned int number);

    // "file:///<path>" makes a LoggerAgentFile on <path> and returns true; "system:" stores
    // a null agent and returns false; anything else returns false, leaving `agent` alone.
    static bool getLoggerAgent(const std::string& target, SmartPointer<LoggerAgent>& agent);
    // "file:///" for a file agent, "system:" for types 1 and 2, empty otherwise.
    static std::string getLoggerAgentName(SmartPointer<LoggerAgent> agent);

    static bool encodeMessage(const MessageT& message, std::string& encoded);
    // False when the first field is not "Quelto", the second neither "LOG" nor "DEBUG", or
    // a field is missing. The text is everything between the sixth separator and the
    // separator before the last field (messages) or the last separator (debug lines), so a
    // text that itself holds 0x1C comes back whole.
    static bool decodeMessage(const std::string& encoded, MessageT& message);
    static bool isDebug(const std::string& encoded);

    // Expands "%s", "%i", "%f", "%p", "%d" in `text` with the parameter list text
    // (type letter, value, 0x1A per parameter). A parameter of another type is written
    // between backslashes; a "%" with no parameter left becomes "<???>".
    static void completeMessage(std::string& text, const std::string& parameters);
    // The one-line form of a record: long form "SEVERITY<pad to 8> <local time> (a.mm.nn) text",
    // short form "<severity digit>(a.mm.nn) text". With textComplete false a message is
    // written as "(Message not found.)" followed by its raw parameters.
    static std::string formatMessage(const MessageT& message, bool longForm, bool textComplete);

  private:
    // One catalogue line under "<module>.": false for blank and comment lines.
    bool addLine(const std::string& prefix, const std::string& line);

    std::map<std::string, std::string> messages;
};

}  // namespace Quelto

#endif
