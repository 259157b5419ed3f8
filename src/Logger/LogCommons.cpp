/*
 * Fills a message catalogue and converts log records between their struct, encoded and printed
 * forms. Catalogue text, from files or compiled in, goes line by line through addLine into one
 * map, which getMessage reads with a key built the same way. The static functions keep no state
 * and work from name tables whose row index is the id. A record packed by encodeMessage is
 * unpacked by decodeMessage; completeMessage fills placeholders in a catalogue text, and
 * formatMessage renders the line. Loading changes the map without a lock, so finish it before
 * other threads read the catalogue.
 */
#include "Logger/LogCommons.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Exception/FileException.h"
#include "File/FileBase.h"
#include "File/FileOps.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"
#include "Logger/LoggerAgentFile.h"
#include "Logger/ParamStream.h"
#include "Time/HostZone.h"
#include "Tools/StringTools.h"

namespace Quelto {

namespace {

// One table row; its position in the table is the numeric id, so rows must not be reordered or
// inserted in the middle. findRow lowers only the name it is given, so `lower` and `alias` must be
// stored in lower case to match at all.
struct NameRow {
    const char* display;
    const char* lower;
    const char* alias;  // a second accepted lower-case name, or null
};

// Modules of the suite. The builder's own components are fixed; the rest name the other
// collectors and services of the suite.
const NameRow ModuleTable[LogCommons::ModuleCount] = {
    {"Core", "core", nullptr},                    // 0
    {"Configuration", "configuration", nullptr},  // 1
    {"Logger", "logger", "log"},                  // 2
    {"Database", "database", nullptr},            // 3
    {"Time", "time", nullptr},                    // 4
    {"File", "file", nullptr},                    // 5
    {"IPC", "ipc", nullptr},                      // 6
    {"Timer", "timer", nullptr},                  // 7
    {"Network", "network", nullptr},              // 8
    {"Security", "security", nullptr},            // 9
    {"Scheduler", "scheduler", nullptr},          // 10
    {"Poller", "poller", nullptr},                // 11
    {"Collector", "collector", nullptr},          // 12
    {"Archive", "archive", nullptr},              // 13
    {"Report", "report", nullptr},                // 14
    {"Alarm", "alarm", nullptr},                  // 15
    {"License", "license", nullptr},              // 16
    {"Server", "server", nullptr},                // 17
    {"Client", "client", nullptr},                // 18
    {"Service", "service", nullptr},              // 19
    {"Monitor", "monitor", nullptr},              // 20
    {"Statistics", "statistics", nullptr},        // 21
    {"Export", "export", nullptr},                // 22
    {"Import", "import", nullptr},                // 23
    {"Web", "web", nullptr},                      // 24
    {"Mail", "mail", nullptr},                    // 25
    {"Queue", "queue", nullptr},                  // 26
    {"NESK", "nesk", nullptr},                    // 27
    {"Parser", "parser", nullptr},                // 28
    {"Filter", "filter", nullptr},                // 29
    {"Compress", "compress", nullptr},            // 30
    {"Cache", "cache", nullptr},                  // 31
    {"Session", "session", nullptr},              // 32
    {"User", "user", nullptr},                    // 33
    {"Host", "host", nullptr},                    // 34
    {"Feature", "feature", nullptr},              // 35
    {"Prime", "prime", nullptr},                  // 36
    {"Tools", "tools", nullptr},                  // 37
    {"Test", "test", nullptr},                    // 38
};

// The row index is the ApplicationIDT, so NESK has to stay at index 23 to agree with APP_NESK.
const NameRow ApplicationTable[LogCommons::ApplicationCount] = {
    {"Core", "core", nullptr},              // 0
    {"Poller", "poller", nullptr},          // 1
    {"Collector", "collector", nullptr},    // 2
    {"Archiver", "archiver", nullptr},      // 3
    {"Reporter", "reporter", nullptr},      // 4
    {"Scheduler", "scheduler", nullptr},    // 5
    {"Monitor", "monitor", nullptr},        // 6
    {"Alarm", "alarm", nullptr},            // 7
    {"Admin", "admin", nullptr},            // 8
    {"Config", "config", nullptr},          // 9
    {"Database", "database", nullptr},      // 10
    {"Export", "export", nullptr},          // 11
    {"Import", "import", nullptr},          // 12
    {"Web", "web", nullptr},                // 13
    {"Mail", "mail", nullptr},              // 14
    {"Statistics", "statistics", nullptr},  // 15
    {"Cleaner", "cleaner", nullptr},        // 16
    {"Backup", "backup", nullptr},          // 17
    {"Restore", "restore", nullptr},        // 18
    {"Agent", "agent", nullptr},            // 19
    {"Proxy", "proxy", nullptr},            // 20
    {"Gateway", "gateway", nullptr},        // 21
    {"Converter", "converter", nullptr},    // 22
    {"NESK", "nesk", nullptr},              // 23
    {"Viewer", "viewer", nullptr},          // 24
    {"Editor", "editor", nullptr},          // 25
    {"Installer", "installer", nullptr},    // 26
    {"Updater", "updater", nullptr},        // 27
    {"Checker", "checker", nullptr},        // 28
    {"Tester", "tester", nullptr},          // 29
    {"Service", "service", nullptr},        // 30
    {"Client", "client", nullptr},          // 31
    {"Server", "server", nullptr},          // 32
    {"Tools", "tools", nullptr},            // 33
    {"Demo", "demo", nullptr},              // 34
};

// Indexed directly by LogSeverityT 0 to 4. LOG_NONE and LOG_UNKNOWN have no entry, so callers
// check the range first.
const char* const SeverityNames[] = {"NOTICE", "WARNING", "ERROR", "CRITICAL", "FATAL"};

// First field of an encoded record. isDebug relies on its length of six: changing the word means
// changing the offsets there too.
const char* const RecordWord = "Quelto";

// Linear search that returns the row index as the id, or `unknown` when neither the name nor an
// alias matches. The alias is tested for null before it is compared.
uint32_t findRow(const NameRow* table, int count, const std::string& name, uint32_t unknown) {
    std::string lower = name;
    StringTools::makeLower(lower);
    for (int i = 0; i < count; ++i) {
        if (lower == table[i].lower || (table[i].alias && lower == table[i].alias)) {
            return static_cast<uint32_t>(i);
        }
    }
    return unknown;
}

// Pads but does not cut: 5 gives "05" and 123 gives "123". The buffer has room for the ten digits
// of the largest 32-bit value.
std::string twoDigits(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u", value);
    return buffer;
}

// stat follows symbolic links, so a link to a regular file counts as one. A path that cannot be
// examined gives false.
bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

LogCommons::LogCommons() {}
LogCommons::~LogCommons() {}

// Reads the matching files one after the other and keeps going past rejected names, but the first
// file error ends the whole load. Messages added before that point stay in the map, and
// loadedModules lists only the files read to their end. `ok` is set on the last step alone, so
// each early return reports failure.
MessageStatus LogCommons::loadMessages(const std::string& directory, const std::string& modules) {
    MessageStatus status;
    std::string dir = directory;
    FileUtils::correctSeparation(dir);
    FileUtils::completeDirName(dir);
    dir += "LogMessages/";
    try {
        std::vector<DirEntryT> entries = FileOps::readDir(dir, "*.mess");
        for (const DirEntryT& entry : entries) {
            // Directories and other non-regular entries are passed over without being listed as
            // rejected.
            if (!entry.isFile || !isRegularFile(dir + entry.name)) continue;
            std::string base = entry.name;
            std::string suffix = FileUtils::getSuffix(base);
            // Drops the suffix and its dot: "nesk.mess" is 9 characters, less 4 and 1, which
            // leaves "nesk".
            base.resize(base.size() - suffix.size() - 1);
            ModuleIDT module = convertModuleID(base);
            // The name must be a known module even when all are asked for. The list test is a
            // case-sensitive substring search, so "nesk,configuration" admits "nesk" but would not
            // admit a file named "NESK.mess", although convertModuleID ignores case.
            if (module == MOD_UNKNOWN ||
                (modules != "all" && modules.find(base) == std::string::npos)) {
                status.rejectedModules.push_back(base);
                continue;
            }
            FilePlain* plain = new (std::nothrow) FilePlain(dir + entry.name);
            if (!plain) {
                status.error = "OUT OF MEMORY";
                return status;
            }
            // The smart pointer takes the file over before open and readLine, either of which may
            // throw.
            SmartPointer<FileBase> file(plain);
            file->open(ACCESS_READ);
            int32_t counter = 0;
            const std::string prefix = std::to_string(module) + ".";
            while (!file->atEOF()) {
                std::string line;
                try {
                    line = file->readLine();
                } catch (FileException& e) {
                    // Reaching the end while reading a line is the normal end of this file. Other
                    // file errors go on to the outer handler and end the load.
                    if (e.getCode() == FileException::FL_EOF) break;
                    throw;
                }
                // Counts message lines, not new keys, so a duplicate number counts as well. The
                // limit keeps the signed counter from overflowing.
                if (addLine(prefix, line) && counter < INT32_MAX) ++counter;
            }
            file->close();
            status.loadedModules.push_back(base);
            status.messageCounts.push_back(counter);
        }
    } catch (FileException& e) {
        e.addLocation("Logger/LogCommons", 114);
        status.error = e.getDetailedCode();
        return status;
    } catch (std::bad_alloc&) {
        status.error = "OUT OF MEMORY";
        return status;
    } catch (...) {
        status.error = "Unknown";
        return status;
    }
    status.ok = true;
    return status;
}

// Splits at the first colon, trims both halves and stores the text under the normalised number.
// The result tells whether the line was a message line, not whether it was stored: a duplicate
// also gives true.
bool LogCommons::addLine(const std::string& prefix, const std::string& line) {
    if (line.empty()) return false;
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/') return false;
    std::string text = line;
    // split returns the part before the colon and leaves the remainder in `text`, so "14:a: b"
    // yields "14" and "a: b". Without a colon the whole line becomes the number part and the text
    // is empty.
    std::string number = StringTools::split(text, ':');
    StringTools::trim(number);
    StringTools::trim(text);
    // Read with atol: a number part that is not a number counts as 0.
    long n = std::strtol(number.c_str(), nullptr, 10);
    // Writing the parsed number back removes leading zeros, so "012" and "12" share the key
    // "27.12". emplace leaves an existing entry alone, which is what makes the first text win.
    messages.emplace(prefix + std::to_string(static_cast<unsigned long>(n)), text);
    return true;
}

// Does for text in memory what loadMessages does for a file, through the same addLine, so both
// sources follow the same rules.
int32_t LogCommons::addMessages(ModuleIDT module, const std::string& text) {
    const std::string prefix = std::to_string(module) + ".";
    int32_t counter = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is still taken; `start` then moves past the end and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Without this, a blank line ending in CR LF would not be empty and would be stored as
        // message 0.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (addLine(prefix, line) && counter < INT32_MAX) ++counter;
        start = end + 1;
    }
    return counter;
}

// Built on the first call and shared from then on. Initialisation of a function-local static is
// thread-safe in C++11 and later, and the object is const once made, so callers can read it
// concurrently.
const LogCommons& LogCommons::builtin() {
    static const LogCommons catalogue = [] {
        struct File {
            const char* module;
            const char* text;
        };
        // The included file supplies the initialisers of this array, one {module, text} pair per
        // catalogue file.
        static const File files[] = {
#include "Logger/BuiltinCatalogue.inc"
        };
        LogCommons made;
        for (const File& f : files) {
            ModuleIDT module = convertModuleID(f.module);
            // A name without a row in ModuleTable is skipped, as its messages would have no usable
            // module number.
            if (module != MOD_UNKNOWN) made.addMessages(module, f.text);
        }
        return made;
    }();
    return catalogue;
}

// The key must be spelt exactly as addLine spells it: plain decimal numbers without padding. On a
// miss `text` keeps its old value.
bool LogCommons::getMessage(ModuleIDT module, unsigned int number, std::string& text) const {
    auto it = messages.find(std::to_string(module) + "." + std::to_string(number));
    if (it == messages.end()) return false;
    text = it->second;
    return true;
}

std::string LogCommons::getSeverityString(LogSeverityT severity) {
    // The value may come straight from a decoded record and hold any 32-bit integer, so it is
    // checked before it is used as an index.
    if (severity < LOG_NOTICE || severity > LOG_FATAL) return "";
    return SeverityNames[severity];
}

LogSeverityT LogCommons::convertSeverity(const std::string& text) {
    if (text == "NONE" || text == "NOTHING") return LOG_NONE;
    // Only the five real severities are compared; the two special values have no name in the
    // table.
    for (int i = LOG_NOTICE; i <= LOG_FATAL; ++i) {
        if (text == SeverityNames[i]) return static_cast<LogSeverityT>(i);
    }
    return LOG_UNKNOWN;
}

std::string LogCommons::getModuleString(ModuleIDT module) {
    // The id is unsigned, so this one comparison also catches a negative number that was converted
    // to it.
    if (module >= static_cast<ModuleIDT>(ModuleCount)) return "<<Unknown>>";
    return ModuleTable[module].display;
}

std::string LogCommons::getModuleFileName(ModuleIDT module) {
    if (module >= static_cast<ModuleIDT>(ModuleCount)) return "";
    return ModuleTable[module].lower;
}

ModuleIDT LogCommons::convertModuleID(const std::string& name) {
    return findRow(ModuleTable, ModuleCount, name, MOD_UNKNOWN);
}

std::string LogCommons::getApplicationString(ApplicationIDT application) {
    if (application >= static_cast<ApplicationIDT>(ApplicationCount)) return "<<Unknown>>";
    return ApplicationTable[application].display;
}

ApplicationIDT LogCommons::convertApplicationID(const std::string& name) {
    return findRow(ApplicationTable, ApplicationCount, name, APP_UNKNOWN);
}

// The application number is not padded, the other two are. For debug lines three spaces stand in
// for the missing number: "(23.27)" is 7 characters, which with them equals the 10 of
// "(23.27.05)", so texts line up.
std::string LogCommons::getMessageID(ApplicationIDT application, ModuleIDT module,
                                     unsigned int number) {
    std::string id = "(" + std::to_string(application) + "." + twoDigits(module);
    if (number == MsgDebug) return id + ")   ";
    return id + "." + twoDigits(number) + ")";
}

bool LogCommons::getLoggerAgent(const std::string& target, SmartPointer<LoggerAgent>& agent) {
    if (target.compare(0, 8, "file:///") == 0) {
        LoggerAgentFile* file = new LoggerAgentFile();
        // Owned from here on, so the agent is not lost if setFile throws; `file` only gives access
        // to the derived type.
        SmartPointer<LoggerAgent> made(file);
        if (target.size() > 8) file->setFile(target.substr(8));
        agent = made;
        return true;
    }
    if (target == "system:") {
        agent.setNull();
        return false;
    }
    return false;
}

std::string LogCommons::getLoggerAgentName(SmartPointer<LoggerAgent> agent) {
    // Must come first, as getType is called through the pointer.
    if (agent.isNull()) return "";
    switch (agent->getType()) {
        case LoggerAgent::AGENT_FILE:
            return "file:///";
        case LoggerAgent::AGENT_SYSTEM:
        case LoggerAgent::AGENT_SYSTEM_LOCAL:
            return "system:";
        default:
            return "";
    }
}

// Writes six leading fields, then the text, then for messages the number, each closed by the
// separator. The text is not escaped; decodeMessage copes by searching for the last fields from
// the end. `encoded` is replaced only once the record is complete.
bool LogCommons::encodeMessage(const MessageT& message, std::string& encoded) {
    const char sep = FieldSeparator;
    std::string out;
    out += RecordWord;
    out += sep;
    out += message.isLog ? "LOG" : "DEBUG";
    out += sep;
    out += std::to_string(message.application);
    out += sep;
    out += std::to_string(message.module);
    out += sep;
    out += std::to_string(message.time.getInternalTime());
    out += sep;
    // The sixth field has two meanings: severity for a message, debug level for a debug line. The
    // second field tells the reader which one applies.
    out += std::to_string(message.isLog ? static_cast<long>(message.severity)
                                        : static_cast<long>(message.debugLevel));
    out += sep;
    out += message.text;
    out += sep;
    if (message.isLog) {
        out += std::to_string(message.messageNumber);
        out += sep;
    }
    encoded.swap(out);
    return true;
}

// Takes the leading fields from the front and the trailing number from the back, so what lies
// between is the text, whatever it contains. `message` is written only after the structural checks
// have passed, so a false result leaves it unchanged. timeStampMode is not encoded and keeps the
// caller's value.
bool LogCommons::decodeMessage(const std::string& encoded, MessageT& message) {
    const char sep = FieldSeparator;
    // The six leading fields, each followed by the separator.
    std::string fields[6];
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        size_t end = encoded.find(sep, pos);
        if (end == std::string::npos) return false;
        fields[i] = encoded.substr(pos, end - pos);
        // After the sixth round `pos` is the index of the first byte of the text.
        pos = end + 1;
        if (i == 0 && fields[0] != RecordWord) return false;
        if (i == 1 && fields[1] != "LOG" && fields[1] != "DEBUG") return false;
    }
    bool isLog = fields[1] == "LOG";
    // The rest is "<text>\x1C" for a debug line and "<text>\x1C<number>\x1C" for a message.
    size_t last = encoded.rfind(sep);
    // If nothing follows the six fields, the search finds the sixth separator itself, at pos - 1,
    // and the record is refused.
    if (last == std::string::npos || last < pos) return false;
    std::string text;
    std::string number;
    if (isLog) {
        if (last == 0) return false;
        size_t before = encoded.rfind(sep, last - 1);
        // A message needs two separators after `pos`, one closing the text and one closing the
        // number. With only one, this search lands on pos - 1 and the record is refused.
        if (before == std::string::npos || before < pos) return false;
        text = encoded.substr(pos, before - pos);
        number = encoded.substr(before + 1, last - before - 1);
    } else {
        text = encoded.substr(pos, last - pos);
    }

    message.isLog = isLog;
    // strtol gives 0 for a field that is not a number, so such a field does not make the record
    // fail.
    message.application = static_cast<uint32_t>(std::strtol(fields[2].c_str(), nullptr, 10));
    message.module = static_cast<uint32_t>(std::strtol(fields[3].c_str(), nullptr, 10));
    // Seconds outside the 32-bit range are not a valid time; they stay unrepresentable
    // rather than wrapping into a plausible one.
    long seconds = std::strtol(fields[4].c_str(), nullptr, 10);
    if (seconds < 0 || seconds > INT32_MAX) seconds = -1;
    message.time = DateTime(seconds);
    long value = std::strtol(fields[5].c_str(), nullptr, 10);
    if (isLog) {
        // The number is taken over without a range check; getSeverityString gives an empty name
        // for values outside 0 to 4.
        message.severity = static_cast<LogSeverityT>(static_cast<int32_t>(value));
        message.debugLevel = 0;
        message.messageNumber = static_cast<uint32_t>(std::strtol(number.c_str(), nullptr, 10));
    } else {
        message.debugLevel = static_cast<int32_t>(value);
        // Debug lines carry neither severity nor number, so both are set to fixed values rather
        // than left over from an earlier use of `message`.
        message.severity = LOG_NOTICE;
        message.messageNumber = MsgDebug;
    }
    message.text = text;
    return true;
}

// A quick look at the second field, not a validation. It starts at index 7, after the six-letter
// record word and a separator, and the record needs at least 7 + 5 = 12 characters.
bool LogCommons::isDebug(const std::string& encoded) {
    return encoded.size() > 11 && encoded.compare(7, 5, "DEBUG") == 0;
}

// Walks the format once and takes one parameter per placeholder, in order. Inserted values are not
// scanned again, so a "%" inside a parameter stays as it is. Parameters left over at the end are
// dropped.
void LogCommons::completeMessage(std::string& text, const std::string& parameters) {
    std::vector<std::string> list;
    std::string rest = parameters;
    while (!rest.empty()) list.push_back(StringTools::split(rest, ParamStream::Delim));

    std::string out;
    size_t index = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Either nothing follows the "%" or the parameters have run out. The letter after it is
        // skipped too, so "%s" leaves no stray "s".
        if (i + 1 >= text.size() || index >= list.size()) {
            out += "<\?\?\?>";
            ++i;
            continue;
        }
        // Stays 0 for an unknown letter, which then matches no type. Even "%%" uses up a
        // parameter: "100%%" with the number 5 gives "100\5\" followed by nothing.
        char expected = 0;
        switch (text[i + 1]) {
            case 'i':
            case 'f':
                // Integers and floating-point values share the type letter 'n' in the parameter
                // list.
                expected = 'n';
                break;
            case 's':
                expected = 's';
                break;
            case 'p':
                expected = 'p';
                break;
            case 'd':
                expected = 'e';
                break;
            default:
                break;
        }
        const std::string& parameter = list[index++];
        std::string value = parameter.empty() ? std::string() : parameter.substr(1);
        if (expected != 0 && !parameter.empty() && parameter[0] == expected) {
            out += value;
        } else {
            out += '\\';
            out += value;
            out += '\\';
        }
        ++i;
    }
    text.swap(out);
}

// Builds severity, time, id and text from left to right. `textComplete` matters for messages only,
// since a debug line already holds its final text.
std::string LogCommons::formatMessage(const MessageT& message, bool longForm, bool textComplete) {
    std::string line;
    if (!longForm) {
        // Debug lines use "9", which lies outside the severities 0 to 4.
        line = message.isLog ? std::to_string(static_cast<long>(message.severity)) : "9";
    } else {
        std::string head = message.isLog
                               ? getSeverityString(message.severity)
                               : "debug-" + std::to_string(static_cast<long>(message.debugLevel));
        StringTools::alignLeft(head, 8, ' ');
        line = head + " ";
        std::string when;
        try {
            // A negative time is the mark of an unrepresentable one. It leaves `when` empty, as
            // does an exception from the conversion, and both end in the replacement text below.
            if (message.time.getInternalTime() >= 0) {
                when = HostZone::toString(message.time, false) + " ";
            }
        } catch (...) {
            when.clear();
        }
        // Twenty characters, like the 19 of "2004-03-07T12:00:00" plus a space, so the columns
        // stay aligned.
        if (when.empty()) when = "INVALID TIME STAMP  ";
        line += when;
    }
    line += getMessageID(message.application, message.module,
                         message.isLog ? message.messageNumber : MsgDebug);
    line += " ";
    if (!message.isLog || textComplete) return line + message.text;

    line += "(Message not found.)";
    if (message.text.empty()) return line;
    line += " Parameters: ";
    const std::string& raw = message.text;
    // Starts at 1 to skip the first type letter. Each delimiter becomes two spaces and the type
    // letter after it is skipped, so "sx" and "n3", each closed by a delimiter, print as "x  3  ".
    for (size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == 0x1A || raw[i] == 0x1B) {
            line += "  ";
            ++i;  // the next parameter's type letter
        } else {
            line += raw[i];
        }
    }
    return line;
}

}  // namespace Quelto
