/*
 * Supplies the texts for configuration codes and renders a code through them.
 */
#include "Exception/ConfigException.h"

namespace Quelto {

namespace {
struct CodeText {
    const char* name;
    const char* text;
};
// Indexed by code, so the entries keep the order of the CF_ enum: code 1 gives "Error in conf
// file."
const CodeText kCodes[] = {
    {"CF_MEM", "Out of memory."},
    {"CF_CONF", "Error in conf file."},
    {"CF_CANNOT_UNCOMPRESS", "Unable to decompress buffer."},
};
}  // namespace

ConfigException::ConfigException(int c) : Exception(c) {}
ConfigException::ConfigException(int c, const std::string& d, const std::string& file, int line)
    : Exception(c, d, file, line) {}

std::string ConfigException::getMessage() const {
    const int n = static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
    if (code >= 0 && code < n) return createMessage("Configuration", kCodes[code].name, kCodes[code].text);
    // The empty text makes createMessage print "Unknown error".
    return createMessage("Configuration", "", "");
}

}  // namespace Quelto
