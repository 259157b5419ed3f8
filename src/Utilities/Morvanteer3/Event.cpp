#include "Utilities/Morvanteer3/Event.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "File/OutputFile.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/UsageKey.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Quelto {

namespace {

const size_t RecordFields = 13;

// Cuts the first fields (at most max) of a record line: the texts between ";", where inner
// empty fields count, an empty field after a final ";" does not and an empty line has none.
// Returns how many were cut. Sixteen bytes are searched at a time where the processor can.
size_t cutFields(const char* p, const char* stop, const char** begin, const char** end,
                 size_t max) {
    size_t count = 0;
    const char* field = p;
#ifdef __SSE2__
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; stop - p >= 16; p += 16) {
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), semicolon)));
        for (; found != 0; found &= found - 1) {
            const char* at = p + __builtin_ctz(found);
            begin[count] = field;
            end[count] = at;
            if (++count == max) return count;
            field = at + 1;
        }
    }
#endif
    for (; p != stop; ++p) {
        if (*p != ';') continue;
        begin[count] = field;
        end[count] = p;
        if (++count == max) return count;
        field = p + 1;
    }
    if (field != stop) {
        begin[count] = field;
        end[count] = stop;
        ++count;
    }
    return count;
}

// Writes text at out with "\", ";", line feed, carriage return and NUL escaped (at most
// two characters each) and returns the end.
char* writeEscaped(char* out, std::string_view text) {
    // The plain part in front of the first byte to escape goes at once (mostly all).
    size_t plain = 0;
    for (; plain < text.size(); ++plain) {
        const char c = text[plain];
        if (c == '\\' || c == ';' || c == '\n' || c == '\r' || c == '\0') break;
    }
    out = writeText(out, text.substr(0, plain));
    for (size_t i = plain; i < text.size(); ++i) {
        const char c = text[i];
        char escape = 0;
        switch (c) {
            case '\\':
                escape = '\\';
                break;
            case ';':
                escape = 's';
                break;
            case '\n':
                escape = 'n';
                break;
            case '\r':
                escape = 'r';
                break;
            case '\0':
                escape = '0';
                break;
            default:
                break;
        }
        if (escape) {
            *out++ = '\\';
            *out++ = escape;
        } else {
            *out++ = c;
        }
    }
    return out;
}

// Sets out to the unescaped text of [begin, end).
void unescapeInto(const char* begin, const char* end, std::string& out) {
    out.clear();
    for (const char* p = begin; p != end; ++p) {
        char c = *p;
        if (c != '\\' || p + 1 == end) {
            out += c;
            continue;
        }
        char n = *++p;
        switch (n) {
            case '\\':
                out += '\\';
                break;
            case 's':
                out += ';';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:  // not an escape this code writes: keep both bytes
                out += c;
                out += n;
        }
    }
}

}  // namespace

// ---- Event ----

Event::Event()
    : time(0),
      timeZone(0),
      endTime(0),
      issued(0),
      used(0),
      queued(0),
      type(UNDEF),
      source(SRC_UNDEF),
      zeroCount(0),
      written(false) {}

bool Event::equal(const Event& o) const {
    return time == o.time && type == o.type && source == o.source && feature == o.feature &&
           vendor == o.vendor && user == o.user && host == o.host && used == o.used &&
           queued == o.queued;
}

int Event::compare(const Event& o) const {
    if (time < o.time) return -1;
    if (time > o.time) return 1;
    if (type == POLLEND && o.type == CHANGE) return 1;
    if (type == CHANGE && o.type == POLLEND) return -1;
    return 0;
}

std::string Event::usageKey() const { return UsageKey::of(*this).text(); }

std::string Event::featureKey() const { return feature + ";" + vendor; }

std::string Event::zeroKey() const { return std::to_string(time) + ";" + usageKey(); }

std::string Event::toRecord() const {
    std::string line;
    appendRecord(line);
    return line;
}

void Event::appendRecord(std::string& line) const {
    appendRecordWith(line, user.str(), host.str());
}

void Event::appendRecordWith(std::string& line, std::string_view userText,
                             std::string_view hostText) const {
    const std::string_view texts[] = {feature.str(), version.str(), vendor.str(), userText,
                                      hostText};
    std::size_t room = 8 * NumberRoom + RecordFields - 1;  // eight numbers and separators
    for (std::string_view t : texts) room += 2 * t.size();
    const std::size_t start = line.size();
    line.resize(start + room);
    char* p = &line[start];
    p = writeNumber(p, time);
    *p++ = ';';
    p = writeNumber(p, endTime);
    *p++ = ';';
    for (std::size_t i = 0; i < 3; ++i) {
        p = writeEscaped(p, texts[i]);
        *p++ = ';';
    }
    p = writeNumber(p, issued);
    *p++ = ';';
    for (std::size_t i = 3; i < 5; ++i) {
        p = writeEscaped(p, texts[i]);
        *p++ = ';';
    }
    p = writeNumber(p, used);
    *p++ = ';';
    p = writeNumber(p, queued);
    *p++ = ';';
    p = writeNumber(p, static_cast<int32_t>(type));
    *p++ = ';';
    p = writeNumber(p, static_cast<int32_t>(source));
    *p++ = ';';
    p = writeNumber(p, zeroCount);
    line.resize(static_cast<std::size_t>(p - line.data()));
}

bool Event::fromRecord(const std::string& line) {
    // Fields past the thirteenth are ignored.
    const char* begin[RecordFields];
    const char* end[RecordFields];
    if (cutFields(line.data(), line.data() + line.size(), begin, end, RecordFields) <
        RecordFields)
        return false;
    // Escaped names are rare: a line without "\" needs no field searched for one.
    const bool escapes = std::memchr(line.data(), '\\', line.size()) != nullptr;

    // Consecutive records mostly repeat their names: each field's last name is reused when
    // the text is the same (records are read on the builder's thread only). The last texts
    // are kept here too, so that comparing with them touches no stored copy.
    static Name last[RecordFields];
    static std::string lastText[RecordFields];
    std::string text;
    auto name = [&text, &begin, &end, escapes](size_t i) -> Name {
        const size_t size = static_cast<size_t>(end[i] - begin[i]);
        const bool escaped = escapes && std::memchr(begin[i], '\\', size);
        std::string& previous = lastText[i];
        if (!escaped && previous.size() == size &&
            std::memcmp(previous.data(), begin[i], size) == 0)
            return last[i];
        if (escaped)
            unescapeInto(begin[i], end[i], text);
        else
            text.assign(begin[i], end[i]);
        last[i] = text;
        previous = text;
        return last[i];
    };
    time = toInt32(begin[0], end[0]);
    endTime = toInt32(begin[1], end[1]);
    feature = name(2);
    version = name(3);
    vendor = name(4);
    issued = toUInt32(begin[5], end[5]);
    user = name(6);
    host = name(7);
    used = toInt32(begin[8], end[8]);
    queued = toInt32(begin[9], end[9]);
    // The enumerations hold any 32-bit value (their underlying type is int); values outside
    // the tables simply match no rule.
    type = static_cast<EventType>(toInt32(begin[10], end[10]));
    source = static_cast<EventSource>(toInt32(begin[11], end[11]));
    zeroCount = toUInt32(begin[12], end[12]);
    return true;
}

void Event::prefetchNames(std::string_view line) {
    // The user and the host are the seventh and the eighth fields.
    const char* begin[8];
    const char* end[8];
    if (cutFields(line.data(), line.data() + line.size(), begin, end, 8) < 8) return;
    for (size_t field = 6; field < 8; ++field)
        Name::prefetch(begin[field], static_cast<size_t>(end[field] - begin[field]));
}

bool Event::save(OutputFile& file) const {
    // One buffer for every record written one by one (on the builder's thread only; the
    // batcher's thread formats with appendRecord).
    static std::string line;
    line.clear();
    appendRecord(line);
    line += '\n';
    try {
        file.write(line);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace Quelto
