/*
 * Renders time failure codes by looking them up in a table of fixed texts, with code, description
 * and location kept by the base class.
 */
#include "Exception/TimeException.h"

namespace Quelto {

namespace {
struct CodeText {
    const char* name;
    const char* text;
};
// The order follows the TM_ enum, from 0 to TM_INPUT at 10; code 11 is already outside.
const CodeText kCodes[] = {
    {"TM_NONE", "No exception!"},
    {"TM_DAYS", "Days out of range: (0 - 24,855)."},
    {"TM_HOURS", "Hours out of range: (0-23)."},
    {"TM_MINUTES", "Minutes out of range: (0-59)."},
    {"TM_SECONDS", "Seconds out of range: (0-59)."},
    {"TM_YEAR", "Year out of range: (1970 - 2037)."},
    {"TM_MONTH", "Month out of range: (1 - 12)."},
    {"TM_DAY", "Day out of range: (1 - days of the month in question)."},
    {"TM_DATETIME", "Illegal date and/or time."},
    {"TM_ANCIENT", "Illegal date/time. Cannot have date before 01.01.1970 0:00:00!"},
    {"TM_INPUT", "Illegal input format."},
};
}  // namespace

TimeException::TimeException(int c, const std::string& d, const std::string& file, int line)
    : Exception(c, d, file, line) {}

std::string TimeException::getMessage() const {
    const int n = static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
    // The name is passed along, but what appears in the message is the text and the number.
    if (code >= 0 && code < n) return createMessage("Time", kCodes[code].name, kCodes[code].text);
    return createMessage("Time", "", "");
}

}  // namespace Quelto
