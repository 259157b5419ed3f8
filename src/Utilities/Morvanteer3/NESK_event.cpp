// The event model: Event, its record line, ProductCache, the feature table and the checks
// on numbers and product names that the readers share.
#include <vector>

#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

const size_t RecordFields = 13;

std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
    return out;
}

std::string unescapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char n = text[++i];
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
    return out;
}

// Splits at every ";": inner empty fields stay, an empty field after a final ";" is dropped,
// an empty line gives no fields.
std::vector<std::string> splitRecord(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(';', start);
        if (end == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// strtol-like reading with saturation at the 64-bit range, so nothing overflows.
long long parseLeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const unsigned long long limit = 9223372036854775807ULL;  // LLONG_MAX
    unsigned long long value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (saturated) continue;
        unsigned long long digit = static_cast<unsigned long long>(text[i] - '0');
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
    line += std::to_string(time) + ";";
    line += std::to_string(endTime) + ";";
    line += escapeText(feature) + ";";
    line += escapeText(version) + ";";
    line += escapeText(vendor) + ";";
    line += std::to_string(issued) + ";";
    line += escapeText(user) + ";";
    line += escapeText(host) + ";";
    line += std::to_string(used) + ";";
    line += std::to_string(queued) + ";";
    line += std::to_string(static_cast<int32_t>(type)) + ";";
    line += std::to_string(static_cast<int32_t>(source)) + ";";
    line += std::to_string(zeroCount);
    return line;
}

bool NESK::Event::fromRecord(const std::string& line) {
    std::vector<std::string> f = splitRecord(line);
    if (f.size() < RecordFields) return false;
    time = toInt32(f[0]);
    endTime = toInt32(f[1]);
    feature = unescapeText(f[2]);
    version = unescapeText(f[3]);
    vendor = unescapeText(f[4]);
    issued = toUInt32(f[5]);
    user = unescapeText(f[6]);
    host = unescapeText(f[7]);
    used = toInt32(f[8]);
    queued = toInt32(f[9]);
    // The enumerations hold any 32-bit value (their underlying type is int); values outside
    // the tables simply match no rule.
    type = static_cast<EventType>(toInt32(f[10]));
    source = static_cast<EventSource>(toInt32(f[11]));
    zeroCount = toUInt32(f[12]);
    return true;
}

bool NESK::Event::save(SmartPointer<FileBase> file) const {
    if (file.isNull()) return false;
    try {
        file->writeLine(toRecord());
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
      lastPollEnd(0) {}

// ---- Builder operations of the event model ----

bool NESK::isTimeChange(InsertPoint point) const {
    return point >= IP_POLLSTART_OR_STARTUP && point <= IP_POLLEND;
}

void NESK::updateKnown(const std::string& product, Event& event) {
    if (event.feature.empty()) return;
    EventMap& known = products[product].knownFeatures;
    std::string key = event.featureKey();
    EventMap::iterator it = known.find(key);
    if (it == known.end()) {
        Event k = event;
        k.user.clear();
        k.host.clear();
        k.used = 0;
        k.queued = 0;
        known.insert(std::make_pair(key, k));
        return;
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
    return static_cast<int32_t>(static_cast<uint32_t>(parseLeadingNumber(text)));
}

uint32_t NESK::toUInt32(const std::string& text) {
    return static_cast<uint32_t>(parseLeadingNumber(text));
}

}  // namespace Quelto
