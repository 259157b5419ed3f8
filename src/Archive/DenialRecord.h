// DenialRecord: one line of a denial file, a licence request the server turned down.
//
//   time;product;vendor;feature;user;host;requested;kind;reason
//
// time is seconds since 1970 UTC (32-bit signed); requested is the number of licences asked
// for, or -1 when the server's line did not say (written as an empty field); kind is DENIED
// or UNSUPPORTED; reason is the server's text with its error code and may be empty. Fields
// are not escaped: the first eight never hold ';', line feed or carriage return, the reason
// (the last field, everything after the eighth ';') may hold ';' but no line break.
//
// parse() accepts exactly what format() writes: a line that fails is damaged, and the
// record is left unchanged. product, vendor, feature and user are never empty.
#ifndef QUELTO_DENIALRECORD_H
#define QUELTO_DENIALRECORD_H

#include <cstdint>
#include <string>
#include <string_view>

namespace Quelto {

class DenialRecord {
  public:
    enum Kind { DENIED, UNSUPPORTED };

    int64_t time = 0;
    std::string product, vendor, feature, user, host;
    int64_t requested = -1;
    Kind kind = DENIED;
    std::string reason;

    // The line without its line feed; false (and `line` untouched) when a field cannot be
    // written in this format.
    bool format(std::string& line) const;
    // Reads a line (without its line feed); false with the cause in `why` when damaged.
    bool parse(std::string_view line, std::string* why = nullptr);

    static const char* kindName(Kind k) { return k == DENIED ? "DENIED" : "UNSUPPORTED"; }
};

}  // namespace Quelto

#endif
