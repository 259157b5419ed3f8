// Plain reference readings for the import tests, written independently of the importers:
// a debug log dated the simple way (a fixed UTC offset, dates from lmgrd's banner and
// TIMESTAMP lines, one day on whenever the clock goes back), the slices of an archive read
// back with the builder's clock (a section starts at Start=, a smaller hour is the next
// local day), and a count of OUT and IN lines per feature and GMT day from either.
#ifndef NESK_TESTS_IMPORTORACLE_H
#define NESK_TESTS_IMPORTORACLE_H

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "E2EFixture.h"

namespace importtest {

struct DatedLine {
    int64_t instant;
    std::string text;
    bool operator<(const DatedLine& o) const {
        return instant != o.instant ? instant < o.instant : text < o.text;
    }
    bool operator==(const DatedLine& o) const { return instant == o.instant && text == o.text; }
};

inline int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "h:mm:ss " at the start (after blanks): seconds of the day, or -1.
inline int clockOf(const std::string& line) {
    int h, m, s, n = 0;
    if (std::sscanf(line.c_str(), " %2d:%2d:%2d %n", &h, &m, &s, &n) != 3 || n == 0) return -1;
    if (line.find(':') > 3 || h > 23 || m > 59 || s > 59) return -1;
    return h * 3600 + m * 60 + s;
}

// The date a TIMESTAMP or "started on ... (m/d/yyyy)" line states, as days, or -1.
inline int64_t statedDay(const std::string& line) {
    unsigned m, d, y;
    size_t ts = line.find(") TIMESTAMP ");
    if (ts != std::string::npos && std::sscanf(line.c_str() + ts + 12, "%u/%u/%u", &m, &d, &y) == 3)
        return daysFromCivil(y, m, d);
    size_t open = line.rfind('(');
    if (line.find(" started on ") != std::string::npos && open != std::string::npos &&
        std::sscanf(line.c_str() + open, "(%u/%u/%u)", &m, &d, &y) == 3)
        return daysFromCivil(y, m, d);
    return -1;
}

inline std::vector<DatedLine> dateLog(const std::string& text, int offsetMinutes,
                                      size_t* undated = nullptr) {
    std::vector<DatedLine> out;
    std::stringstream in(text);
    std::string line;
    int64_t day = -1;
    int last = -1;
    while (std::getline(in, line)) {
        int tod = clockOf(line);
        if (tod < 0) continue;
        if (day >= 0 && tod < last) ++day;
        int64_t stated = statedDay(line);
        if (stated >= 0) day = stated;
        if (day < 0) {
            if (undated) ++*undated;
            continue;
        }
        last = tod;
        out.push_back({day * 86400 + tod - offsetMinutes * 60, line});
    }
    return out;
}

// Every slice line below archive/zaldor2/, dated with the builder's clock; a line outside
// the GMT day of its directory is reported in `problems`.
inline std::vector<DatedLine> readSlices(const std::string& archive,
                                         std::vector<std::string>& problems) {
    std::vector<DatedLine> out;
    const std::string root = archive + "zaldor2";
    for (const std::string& rel : e2e::listTree(root)) {
        unsigned y, m, d;
        if (std::sscanf(rel.c_str(), "%u/%u/%u/", &y, &m, &d) != 3) continue;
        const int64_t dayStart = daysFromCivil(y, m, d) * 86400;
        int64_t tz = 0, start = 0, clock = 0;
        bool data = false;
        for (const std::string& line : e2e::lines(e2e::readFile(root + "/" + rel))) {
            if (!data) {
                if (line.compare(0, 3, "TZ=") == 0) tz = std::atoll(line.c_str() + 3);
                if (line.compare(0, 6, "Start=") == 0) start = std::atoll(line.c_str() + 6);
                if (line == "DATA:") {
                    data = true;
                    clock = start + tz * 60;
                }
                continue;
            }
            if (line.compare(0, 4, "@END") == 0) {
                data = false;
                continue;
            }
            int tod = clockOf(line);
            int64_t base = clock - ((clock % 86400) + 86400) % 86400;
            int64_t local = base + tod;
            if (tod / 3600 < (clock - base) / 3600) local += 86400;
            if (tod < 0 || local < clock) problems.push_back(rel + ": " + line);
            clock = local;
            int64_t instant = local - tz * 60;
            if (instant < dayStart || instant >= dayStart + 86400)
                problems.push_back(rel + ": outside its day: " + line);
            out.push_back({instant, line});
        }
    }
    return out;
}

struct OutIn {
    long out = 0, in = 0;
    bool operator==(const OutIn& o) const { return out == o.out && in == o.in; }
};
typedef std::map<std::pair<std::string, int64_t>, OutIn> OutInCount;

// OUT and IN lines per (feature, GMT day): the plain count a log-only build is compared with.
inline OutInCount countOutIn(const std::vector<DatedLine>& lines) {
    OutInCount count;
    for (const DatedLine& l : lines) {
        size_t close = l.text.find(") ");
        if (close == std::string::npos) continue;
        std::string rest = l.text.substr(close + 2);
        bool out = rest.compare(0, 5, "OUT: ") == 0, in = rest.compare(0, 4, "IN: ") == 0;
        if (!out && !in) continue;
        rest = rest.substr(out ? 5 : 4);
        std::string feature;
        if (!rest.empty() && rest[0] == '"')
            feature = rest.substr(1, rest.find('"', 1) - 1);
        else
            feature = rest.substr(0, rest.find(' '));
        OutIn& c = count[{feature, l.instant - ((l.instant % 86400) + 86400) % 86400}];
        (out ? c.out : c.in) += 1;
    }
    return count;
}

}  // namespace importtest

#endif
