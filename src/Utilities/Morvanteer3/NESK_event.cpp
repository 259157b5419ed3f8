// The event model: Event, its record line, ProductCache, the feature table and the checks
// on numbers and product names that the readers share.
#include <charconv>
#include <cstring>
#include <string>

#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

const size_t RecordFields = 13;

// Appends text with "\", ";", line feed, carriage return and NUL escaped.
void appendEscaped(std::string& out, const std::string& text) {
    // The plain part in front of the first byte to escape goes in at once (mostly all).
    size_t plain = 0;
    for (; plain < text.size(); ++plain) {
        const char c = text[plain];
        if (c == '\\' || c == ';' || c == '\n' || c == '\r' || c == '\0') break;
    }
    out.append(text, 0, plain);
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

// strtol-like reading of [p, end) with saturation at the 64-bit range, so nothing overflows.
long long parseLeadingNumber(const char* p, const char* end) {
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const unsigned long long limit = 9223372036854775807ULL;  // LLONG_MAX
    unsigned long long value = 0;
    bool saturated = false;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        if (saturated) continue;
        unsigned long long digit = static_cast<unsigned long long>(*p - '0');
        if (value > (limit - digit) / 10) {
            saturated = true;
            value = negative ? limit + 1 : limit;
            continue;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        return value > limit ? static_cast<long long>(-9223372036854775807LL - 1)
                             : -static_cast<long long>(value);
    }
    return static_cast<long long>(value);
}

int32_t int32Of(const char* begin, const char* end) {
    return static_cast<int32_t>(static_cast<uint32_t>(parseLeadingNumber(begin, end)));
}

uint32_t uint32Of(const char* begin, const char* end) {
    return static_cast<uint32_t>(parseLeadingNumber(begin, end));
}

// Appends value in decimal, as std::to_string writes it.
template <typename Number>
void appendNumber(std::string& out, Number value) {
    char digits[24];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

}  // namespace

// ---- Event ----

NESK::Event::Event()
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

bool NESK::Event::equal(const Event& o) const {
    return time == o.time && type == o.type && source == o.source && feature == o.feature &&
           vendor == o.vendor && user == o.user && host == o.host && used == o.used &&
           queued == o.queued;
}

int NESK::Event::compare(const Event& o) const {
    if (time < o.time) return -1;
    if (time > o.time) return 1;
    if (type == POLLEND && o.type == CHANGE) return 1;
    if (type == CHANGE && o.type == POLLEND) return -1;
    return 0;
}

std::string NESK::Event::usageKey() const {
    return feature + ";" + vendor + ";" + user + ";" + host;
}

std::string NESK::Event::featureKey() const { return feature + ";" + vendor; }

std::string NESK::Event::zeroKey() const { return std::to_string(time) + ";" + usageKey(); }

std::string NESK::Event::toRecord() const {
    std::string line;
    appendRecord(line);
    return line;
}

void NESK::Event::appendRecord(std::string& line) const {
    appendNumber(line, time);
    line += ';';
    appendNumber(line, endTime);
    line += ';';
    appendEscaped(line, feature);
    line += ';';
    appendEscaped(line, version);
    line += ';';
    appendEscaped(line, vendor);
    line += ';';
    appendNumber(line, issued);
    line += ';';
    appendEscaped(line, user);
    line += ';';
    appendEscaped(line, host);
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

bool NESK::Event::fromRecord(const std::string& line) {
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
    // the text is the same (the program has a single thread).
    static Name last[RecordFields];
    std::string text;
    auto name = [&text, &begin, &end](size_t i) -> Name {
        const size_t size = static_cast<size_t>(end[i] - begin[i]);
        const std::string& previous = last[i].str();
        if (previous.size() == size && std::memcmp(previous.data(), begin[i], size) == 0 &&
            !std::memchr(begin[i], '\\', size))
            return last[i];
        if (std::memchr(begin[i], '\\', size))
            unescapeInto(begin[i], end[i], text);
        else
            text.assign(begin[i], end[i]);
        last[i] = text;
        return last[i];
    };
    time = int32Of(begin[0], end[0]);
    endTime = int32Of(begin[1], end[1]);
    feature = name(2);
    version = name(3);
    vendor = name(4);
    issued = uint32Of(begin[5], end[5]);
    user = name(6);
    host = name(7);
    used = int32Of(begin[8], end[8]);
    queued = int32Of(begin[9], end[9]);
    // The enumerations hold any 32-bit value (their underlying type is int); values outside
    // the tables simply match no rule.
    type = static_cast<EventType>(int32Of(begin[10], end[10]));
    source = static_cast<EventSource>(int32Of(begin[11], end[11]));
    zeroCount = uint32Of(begin[12], end[12]);
    return true;
}

bool NESK::Event::save(SmartPointer<FileBase> file) const {
    if (file.isNull()) return false;
    // One buffer for every record written: the program has a single thread.
    static std::string line;
    line.clear();
    appendRecord(line);
    line += '\n';
    try {
        file->write(line);
        return true;
    } catch (...) {
        return false;
    }
}

bool NESK::Event::load(SmartPointer<FileBase> file) {
    if (file.isNull()) return false;
    std::string line;
    try {
        line = file->readLine();
    } catch (...) {
        return false;
    }
    return fromRecord(line);
}

// ---- ProductCache ----

NESK::ProductCache::ProductCache()
    : noValidEvents(false),
      nextGmtMidnight(0),
      nextLocalMidnight(0),
      lastPollStart(0),
      lastPollEnd(0),
      eventFileDay(0),
      earlierFileDay(0) {}

// ---- Builder operations of the event model ----

bool NESK::isTimeChange(InsertPoint point) const {
    return point >= IP_POLLSTART_OR_STARTUP && point <= IP_POLLEND;
}

void NESK::updateKnown(const std::string& product, Event& event) {
    if (event.feature.empty()) return;
    updateKnown(products[product], event, nullptr);
}

void NESK::updateKnown(ProductCache& cache, Event& event, FeatureIndex* index) {
    if (event.feature.empty()) return;
    EventMap& known = cache.knownFeatures;
    // Equal ids exactly when the keys "feature;vendor" are equal texts.
    const UsageId id = index ? UsageId::of(event.feature, event.vendor, Name(), Name()) : UsageId();
    EventMap::iterator* indexed = index ? index->find(id) : nullptr;
    EventMap::iterator it;
    if (indexed) {
        it = *indexed;
    } else {
        // The feature key is built in one buffer kept from call to call.
        static std::string key;
        key.assign(event.feature).append(1, ';').append(event.vendor);
        it = known.find(key);
        if (it == known.end()) {
            Event k = event;
            k.user.clear();
            k.host.clear();
            k.used = 0;
            k.queued = 0;
            it = known.insert(std::make_pair(key, k)).first;
            if (index) (*index)[id] = it;
            return;
        }
        if (index) (*index)[id] = it;
    }
    Event& k = it->second;
    if (event.version.empty())
        event.version = k.version;
    else
        k.version = event.version;
    if (event.vendor.empty())
        event.vendor = k.vendor;
    else
        k.vendor = event.vendor;
    if (event.issued != 0)
        k.issued = event.issued;
    else
        event.issued = k.issued;
}

bool NESK::isValidProduct(const std::string& product) {
    if (product.empty() || product == "." || product == "..") return false;
    for (unsigned char c : product) {
        // "?" and "*" are refused too: the file layer treats such names as wildcards that
        // never exist, so the product's temporary file could be neither read nor removed.
        if (c == '/' || c == '\\' || c == '?' || c == '*' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

int32_t NESK::toInt32(const std::string& text) {
    return int32Of(text.data(), text.data() + text.size());
}

uint32_t NESK::toUInt32(const std::string& text) {
    return uint32Of(text.data(), text.data() + text.size());
}

}  // namespace Quelto
