// The clock time at the start of a license-server debug-log line: optional blanks, the hour
// (one or two digits), ":", two digits of minutes, ":", two digits of seconds, then a blank
// ("10:25:31 (lmgrd) ...", " 8:42:20 (lmgrd) ...").
//
// Contract: parse accepts only hours 0-23, minutes and seconds 0-59, and gives back the
// seconds since the local midnight and the hour. Lines without such a start have no time;
// the builder cannot place them and the importers never put them into a slice.
#ifndef QUELTO_LOGLINETIME_H
#define QUELTO_LOGLINETIME_H

#include <string>

namespace Quelto {

class LogLineTime {
  public:
    static bool parse(const std::string& line, int& secondOfDay, int& hour);
};

}  // namespace Quelto

#endif
