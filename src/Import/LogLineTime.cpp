/*
 * Parses by position with one index that moves past the blanks and the hour, then checks the fixed
 * six-character rest at once; the outputs are written only on success.
 */
#include "Import/LogLineTime.h"

namespace Quelto {

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool LogLineTime::parse(const std::string& line, int& secondOfDay, int& hour) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    int h = 0;
    size_t start = i;
    while (i < line.size() && digit(line[i]) && i - start < 3) h = h * 10 + (line[i++] - '0');
    // The loop takes up to three digits so that "123:" is refused here.
    if (i == start || i - start > 2 || i >= line.size() || line[i] != ':') return false;
    ++i;
    if (i + 6 > line.size() || !digit(line[i]) || !digit(line[i + 1]) || line[i + 2] != ':' ||
        !digit(line[i + 3]) || !digit(line[i + 4]) || line[i + 5] != ' ')
        return false;
    int m = (line[i] - '0') * 10 + (line[i + 1] - '0');
    int s = (line[i + 3] - '0') * 10 + (line[i + 4] - '0');
    if (h > 23 || m > 59 || s > 59) return false;
    // " 8:42:20 " gives 28800 + 2520 + 20 = 31320.
    secondOfDay = h * 3600 + m * 60 + s;
    hour = h;
    return true;
}

}  // namespace Quelto
