/*
 * Writes a denial as one line of nine fields separated by semicolons and reads such a line back.
 * The two directions apply matching limits, so whatever format() produces parse() takes, and
 * numbers have a single accepted spelling. Both work on local values first and touch the caller's
 * line or the record only after the last check.
 */
#include "Archive/DenialRecord.h"

#include <limits>

namespace Quelto {

namespace {

bool plainName(const std::string& s) {
    return s.find_first_of(";\n\r") == std::string::npos;
}

// Reads a whole field as a decimal number from lowest up to the 32-bit maximum. A lone "-" or an
// empty field fails because no digit is left after the sign.
bool decimal(std::string_view s, bool sign, int64_t lowest, int64_t& out) {
    std::size_t i = sign && !s.empty() && s[0] == '-' ? 1 : 0;
    // Ten digits are enough for any 32-bit value and keep v at 9999999999 or less, so the 64-bit
    // sum cannot overflow before the range test below.
    if (i == s.size() || s.size() - i > 10) return false;
    // Written the one way format() writes it: no leading zero, no "-0".
    if (s[i] == '0' && (s.size() - i > 1 || i == 1)) return false;
    int64_t v = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    if (i) v = -v;
    if (v < lowest || v > std::numeric_limits<int32_t>::max()) return false;
    out = v;
    return true;
}

// Lets a check set the cause and return false in one statement; the cause is dropped when why is
// null.
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool DenialRecord::format(std::string& line) const {
    if (time < std::numeric_limits<int32_t>::min() || time > std::numeric_limits<int32_t>::max())
        return false;
    if (product.empty() || vendor.empty() || feature.empty() || user.empty()) return false;
    for (const std::string* s : {&product, &vendor, &feature, &user, &host})
        if (!plainName(*s)) return false;
    if (reason.find_first_of("\n\r") != std::string::npos) return false;
    // Zero is refused because parse() would reject it; only -1 stands for an unknown count, and it
    // is written as an empty field.
    if (requested < -1 || requested > std::numeric_limits<int32_t>::max() || requested == 0)
        return false;
    std::string out = std::to_string(time);
    for (const std::string* s : {&product, &vendor, &feature, &user, &host}) {
        out += ';';
        out += *s;
    }
    out += ';';
    if (requested > 0) out += std::to_string(requested);
    out += ';';
    out += kindName(kind);
    out += ';';
    out += reason;
    line.swap(out);
    return true;
}

bool DenialRecord::parse(std::string_view line, std::string* why) {
    std::string_view f[9];
    std::size_t from = 0;
    // Takes just the first eight semicolons. Later ones stay in the ninth field, so a reason like
    // "full; retry" comes through whole.
    for (int i = 0; i < 8; ++i) {
        std::size_t semi = line.find(';', from);
        if (semi == std::string_view::npos) return fail(why, "fewer than nine fields");
        f[i] = line.substr(from, semi - from);
        from = semi + 1;
    }
    f[8] = line.substr(from);
    if (line.find_first_of("\n\r") != std::string_view::npos)
        return fail(why, "line break inside the line");
    int64_t t, asked = -1;
    if (!decimal(f[0], true, std::numeric_limits<int32_t>::min(), t))
        return fail(why, "time is not a number of seconds");
    // Stops at the user, since field 5, the host, may be empty.
    for (int i = 1; i <= 4; ++i)
        if (f[i].empty()) return fail(why, "product, vendor, feature or user is empty");
    // An empty field skips the conversion and leaves asked at -1.
    if (!f[6].empty() && !decimal(f[6], false, 1, asked))
        return fail(why, "requested is not a positive number");
    Kind k;
    if (f[7] == "DENIED")
        k = DENIED;
    else if (f[7] == "UNSUPPORTED")
        k = UNSUPPORTED;
    else
        return fail(why, "kind is neither DENIED nor UNSUPPORTED");
    // From here nothing can be rejected, so a damaged line never leaves a half-filled record.
    time = t;
    product.assign(f[1]);
    vendor.assign(f[2]);
    feature.assign(f[3]);
    user.assign(f[4]);
    host.assign(f[5]);
    requested = asked;
    kind = k;
    reason.assign(f[8]);
    return true;
}

}  // namespace Quelto
