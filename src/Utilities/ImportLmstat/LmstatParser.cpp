/*
 * Turns lmstat text into a Result in one pass over its lines. Each line is trimmed and handled by
 * the first rule that fits, so the order of the tests matters. The loop carries state between
 * lines: the vendor daemon section, the current feature, and the version and vendor that the user
 * lines below a detail line take over. After the loop, missing vendors are filled in and the
 * status is chosen.
 */
#include "Utilities/ImportLmstat/LmstatParser.h"

#include <cctype>
#include <cstdlib>
#include <set>

namespace Quelto {

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The number after `key` in `text` ("Total of 600 licenses issued"), or -1.
long numberAfter(const std::string& text, const std::string& key, const std::string& then) {
    size_t p = 0;
    while ((p = text.find(key, p)) != std::string::npos) {
        size_t i = p + key.size(), start = i;
        long v = 0;
        // Twelve digits fit a 64-bit long. A longer number is refused, because a digit then stands
        // where `then` must begin.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 12)
            v = v * 10 + (text[i++] - '0');
        // On a mismatch the search moves to the next key: in "Total of 25 licenses issued;  Total
        // of 5 licenses in use", asking for " licenses in use" passes over 25 and returns 5.
        if (i > start && text.compare(i, then.size(), then) == 0) return v;
        p = i;
    }
    return -1;
}

// Moves i past the digits it takes and fails when there are none. Surplus digits are left for the
// caller's next test: "123/" as a month stops at 3, where a slash is expected.
bool readInt(const std::string& s, size_t& i, int& v, size_t maxDigits) {
    size_t start = i;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < maxDigits)
        v = v * 10 + (s[i++] - '0');
    return i > start;
}

}  // namespace

bool LmstatParser::parseStatusTime(const std::string& text, Result& r) {
    std::string s = trim(text);
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    int m, d, y, h, mi, sec = 0;
    // The order matters: each readInt moves i, and the size test must come before s[i++].
    if (!readInt(s, i, m, 2) || i >= s.size() || s[i++] != '/' || !readInt(s, i, d, 2) ||
        i >= s.size() || s[i++] != '/' || !readInt(s, i, y, 4))
        return false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!readInt(s, i, h, 2) || i >= s.size() || s[i++] != ':' || !readInt(s, i, mi, 2))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(s, i, sec, 2)) return false;
    }
    // Text left over after the time is refused, and so is a two-digit year, as 17 is below 1970. r
    // is written only after this point, so a failure leaves it as it was.
    if (i != s.size() || m < 1 || m > 12 || d < 1 || d > 31 || y < 1970 || y > 2037 || h > 23 ||
        mi > 59 || sec > 59)
        return false;
    r.year = y;
    r.month = m;
    r.day = d;
    r.hour = h;
    r.minute = mi;
    r.second = sec;
    r.haveTime = true;
    return true;
}

LmstatParser::Result LmstatParser::parse(const std::string& text) {
    Result r;
    bool sawStatus = false, sawUsers = false, down = false;
    // A set, so that a daemon listed twice still counts as one when the size is tested at the end.
    std::set<std::string> vendorDaemons;
    bool inDaemons = false;
    int current = -1;  // index of the current feature in r.features, -1 outside a served one
    std::string version, vendor;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::string line = trim(raw);
        if (line.empty()) continue;
        // Tested first because the message can stand in the vendor daemon section, whose lines are
        // otherwise consumed below.
        if (line.find("Cannot connect to license server") != std::string::npos ||
            line.find("License server machine is down") != std::string::npos) {
            if (!down) r.downLine = line;
            down = true;
            continue;
        }
        if (startsWith(line, "Flexible License Manager status on ")) {
            sawStatus = true;
            // 35 is the length of the prefix. If the time cannot be read, haveTime stays false but
            // the line still marks the text as lmstat output.
            parseStatusTime(line.substr(35), r);
            continue;
        }
        if (startsWith(line, "License server status:")) {
            if (r.server.empty()) r.server = trim(line.substr(22));
            continue;
        }
        if (startsWith(line, "Vendor daemon status")) {
            inDaemons = true;
            continue;
        }
        if (startsWith(line, "Feature usage info")) {
            inDaemons = false;
            continue;
        }
        if (inDaemons) {
            size_t colon = line.find(": UP");
            // Accepts "alfd: UP v11.16.2"; a line with a blank before the colon does not name a
            // daemon.
            if (colon != std::string::npos && line.find(' ') >= colon)
                vendorDaemons.insert(line.substr(0, colon));
            continue;
        }
        if (startsWith(line, "Users of ")) {
            sawUsers = true;
            inDaemons = false;
            // Reset before the checks below: if this feature is left out, its detail and user
            // lines must not be credited to the one before it.
            current = -1;
            version.clear();
            vendor.clear();
            size_t end = line.find(":  (");
            if (end == std::string::npos) end = line.find(": (");
            if (end == std::string::npos) continue;
            std::string name = line.substr(9, end - 9);
            std::string rest = line.substr(end);
            long issued = numberAfter(rest, "Total of ", " licenses issued");
            if (issued < 0) issued = numberAfter(rest, "Total of ", " license issued");
            bool uncounted = rest.find("Uncounted") != std::string::npos;
            if (rest.find("Error") != std::string::npos || (issued < 0 && !uncounted)) continue;
            long inUse = numberAfter(rest, "Total of ", " licenses in use");
            if (inUse < 0) inUse = numberAfter(rest, "Total of ", " license in use");
            // Kept beside the uses rather than checked here; importOne compares it with the sum of
            // the user lines.
            if (inUse >= 0) r.statedInUse[name] = inUse;
            Snapshot::Feature f;
            f.name = name;
            f.issued = issued < 0 ? 0 : issued;
            r.features.push_back(f);
            // An index stays valid when push_back moves the elements; a pointer or reference would
            // not.
            current = static_cast<int>(r.features.size()) - 1;
            continue;
        }
        if (current < 0) continue;
        Snapshot::Feature& feature = r.features[static_cast<size_t>(current)];
        if (line[0] == '"') {
            size_t close = line.find('"', 1);
            if (close == std::string::npos) continue;
            size_t v = line.find(" v", close);
            // Searching from the closing quote keeps a " v" inside the feature name from being
            // taken for the version. From "alf_design" v2024.1, vendor: alfd this cuts 2024.1.
            if (v != std::string::npos) {
                size_t comma = line.find(',', v);
                version = line.substr(
                    v + 2, comma == std::string::npos ? std::string::npos : comma - v - 2);
            }
            size_t vd = line.find("vendor: ", close);
            if (vd != std::string::npos) {
                size_t comma = line.find(',', vd);
                vendor = trim(line.substr(
                    vd + 8, comma == std::string::npos ? std::string::npos : comma - vd - 8));
            }
            // The first detail line settles the feature's own values; later ones change only what
            // the following uses get.
            if (feature.version.empty()) feature.version = version;
            if (feature.vendor.empty()) feature.vendor = vendor;
            continue;
        }
        // A reservation: "<n> RESERVATION(s) for ...".
        size_t firstBlank = line.find(' ');
        if (firstBlank != std::string::npos &&
            line.compare(firstBlank + 1, 11, "RESERVATION") == 0) {
            // Counts lines, not licenses: "2 RESERVATIONs for USER kim" adds 1.
            ++r.reservations;
            continue;
        }
        size_t vpos = line.find(" (v");
        bool started = line.find("), start ") != std::string::npos;
        size_t queuedAt = line.find(" queued for ");
        // Lets go of other text below a feature, such as "floating license".
        if (vpos == std::string::npos || (!started && queuedAt == std::string::npos)) continue;
        std::string who = line.substr(0, vpos);
        // Words are taken from the right because the user name may hold blanks: "Mary Ann ws2 ws2"
        // gives display ws2, then host ws2, and leaves Mary Ann.
        size_t lastBlank = who.rfind(' ');
        if (lastBlank == std::string::npos) continue;
        std::string display = who.substr(lastBlank + 1);
        std::string front = trim(who.substr(0, lastBlank));
        size_t hostBlank = front.rfind(' ');
        Snapshot::Use use;
        if (hostBlank == std::string::npos) {
            // Only two words: user and host.
            use.user = front;
            use.host = display;
        } else {
            use.user = trim(front.substr(0, hostBlank));
            use.host = front.substr(hostBlank + 1);
        }
        use.feature = feature.name;
        use.version = version;
        use.vendor = vendor;
        use.issued = feature.issued;
        if (queuedAt != std::string::npos && !started) {
            long n = numberAfter(line.substr(queuedAt), " queued for ", " license");
            use.queued = n < 0 ? 1 : n;
        } else {
            // The key ", " also matches before "start", but no digit follows there, so the search
            // goes on: ", 2 licenses" gives 2, and a line without a count gives 1.
            long n = numberAfter(line.substr(line.find("), start ")), ", ", " license");
            use.used = n < 0 ? 1 : n;
        }
        r.uses.push_back(use);
    }
    // With several daemons nothing tells which one serves the feature, so the vendor stays empty.
    // Uses hold their own copy and need filling too.
    if (vendorDaemons.size() == 1) {
        const std::string& only = *vendorDaemons.begin();
        for (Snapshot::Feature& f : r.features)
            if (f.vendor.empty()) f.vendor = only;
        for (Snapshot::Use& u : r.uses)
            if (u.vendor.empty()) u.vendor = only;
    }
    // Tested first, so a down message outweighs usage lines that were read.
    if (down)
        r.status = DOWN;
    else if (sawUsers || sawStatus)
        r.status = OK;
    return r;
}

}  // namespace Quelto
