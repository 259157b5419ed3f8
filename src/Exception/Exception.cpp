/*
 * Stores and renders what the whole exception family shares. getDetailedMessage and createMessage
 * are written once here and reach the subclass through the virtual getMessage and getModule, which
 * supply the category, the text and the module number. Subclasses therefore override just those
 * two.
 */
#include "Exception/Exception.h"

namespace Quelto {

Exception::Exception() : code(0) {}
Exception::Exception(int c) : code(c) {}
Exception::Exception(int c, const std::string& d) : code(c), description(d) {}
Exception::Exception(int c, const std::string& d, const std::string& file, int line)
    : code(c), description(d) {
    addLocation(file, line);
}
Exception::~Exception() = default;

void Exception::addLocation(const std::string& file, int line) {
    if (file.empty()) return;
    // The file's name without its directory and without what follows its last dot (the
    // dot itself stays).
    const size_t slash = file.find_last_of("/\\");
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot + 1);
    locations.push_back({base, line});
}

std::string Exception::getDetailedCode() const {
    return std::to_string(getModule()) + "." + std::to_string(code);
}

// The code's name is accepted but not printed. An empty text is how callers report a code outside
// their table. Category "Time" with module 4 and code 11 gives "Time: Unknown error (Code: 4.11)".
std::string Exception::createMessage(const std::string& category, const std::string&,
                                     const std::string& text) const {
    return category + ": " + (text.empty() ? "Unknown error" : text) + " (Code: " +
           getDetailedCode() + ")";
}

std::string Exception::getMessage() const { return createMessage("Exception", "", ""); }

int Exception::getModule() const { return 44; }

// The description and the trail each add a line when present, so a bare exception renders as a
// single line.
std::string Exception::getDetailedMessage() const {
    std::string out = getMessage();
    if (!description.empty()) out += "\n  >  (" + description + ")";
    if (!locations.empty()) {
        out += "\n  >  ";
        for (size_t i = 0; i < locations.size(); ++i) {
            if (i) out += " - ";
            out += locations[i].file + "(" + std::to_string(locations[i].line) + ")";
        }
    }
    return out;
}

}  // namespace Quelto
