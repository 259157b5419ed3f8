#include "Utilities/Morvanteer3/Event.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "File/OutputFile.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/UsageKey.h"

namespace Quelto {

namespace {

const size_t RecordFields = 13;

// Appends text with "\", ";", line feed, carriage return and NUL escaped.
void appendEscaped(std::string& out, std::string_view text) {
    // The plain part in front of the first byte to escape goes in at once (mostly all).
    size_t plain = 0;
    for (; plain < text.size(); ++plain) {
        const char c = text[plain];
        if (c == '\\' || c == ';' || c == '\n' || c == '\r' || c == '\0') break;
    }
    out.append(text.data(), plain);
    for (size_t i = plain; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ';':
                out += "\\s";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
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
    appendNumber(line, time);
    line += ';';
    appendNumber(line, endTime);
    line += ';';
    appendEscaped(line, feature.str());
    line += ';';
    appendEscaped(line, version.str());
    line += ';';
    appendEscaped(line, vendor.str());
    line += ';';
    appendNumber(line, issued);
    line += ';';
    appendEscaped(line, userText);
    line += ';';
    appendEscaped(line, hostText);
    line += ';';
    appendNumber(line, used);
    line += ';';
    appendNumber(line, queued);
    line += ';';
    appendNumber(line, static_cast<int32_t>(type));
    line += ';';
    appendNumber(line, static_cast<int32_t>(source));
    line += ';';
    appendNumber(line, zeroCount);
}

bool Event::fromRecord(const std::string& line) {
    // The fields are the texts between ";": inner empty fields count, an empty field after a
    // final ";" does not, an empty line has none. Fields past the thirteenth are ignored.
    const char* begin[RecordFields];
    const char* end[RecordFields];
    size_t count = 0;
    const char* p = line.data();
    const char* const stop = p + line.size();
    while (p != stop && count < RecordFields) {
        const char* semi = static_cast<const char*>(std::memchr(p, ';', stop - p));
        begin[count] = p;
        end[count] = semi ? semi : stop;
        ++count;
        if (!semi) break;
        p = semi + 1;
    }
    if (count < RecordFields) return false;

    // Consecutive records mostly repeat their names: each field's last name is reused when
    // the text is the same (records are read on the builder's thread only). The last texts
    // are kept here too, so that comparing with them touches no stored copy.
    static Name last[RecordFields];
    static std::string lastText[RecordFields];
    std::string text;
    auto name = [&text, &begin, &end](size_t i) -> Name {
        const size_t size = static_cast<size_t>(end[i] - begin[i]);
        std::string& previous = lastText[i];
        if (previous.size() == size && std::memcmp(previous.data(), begin[i], size) == 0 &&
            !std::memchr(begin[i], '\\', size))
            return last[i];
        if (std::memchr(begin[i], '\\', size))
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
    std::size_t at = 0;
    for (int field = 0; field < 6; ++field) {
        at = line.find(';', at);
        if (at == std::string_view::npos) return;
        ++at;
    }
    for (int field = 0; field < 2; ++field) {
        const std::size_t end = line.find(';', at);
        if (end == std::string_view::npos) return;
        Name::prefetch(line.data() + at, end - at);
        at = end + 1;
    }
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
