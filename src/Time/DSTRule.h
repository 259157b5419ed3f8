// A process-wide daylight-saving period of the program's own, beside the host's zone rules.
// The period is bounded either by two fixed instants (fixed mode, both the start-up time at
// first) or by two yearly rules such as "last sun mar 01:00" (rule mode). While no
// daylight-saving offset is set, getDST reports the host's daylight-saving flag instead.
// All members are static; the state is unguarded (single thread only).
#ifndef QUELTO_DSTRULE_H
#define QUELTO_DSTRULE_H

#include <string>

#include "Time/DateTime.h"

namespace Quelto {

// A parsed rule: the `week`-th (1-4, 5 for the last) `weekday` (0 Monday to 6 Sunday) of
// `month` (1-12) at hour:minute UTC.
struct DSTRuleT {
    int hour;
    int minute;
    int month;
    int weekday;
    int week;
};

class DSTRule {
  public:
    static void setDST(int offset);  // DateTime::NoZone clears it
    static int getDSTOffset();
    static void setDSTStart(const DateTime& start);    // selects fixed mode
    static void setDSTEnd(const DateTime& end);        // selects fixed mode
    static void setDSTStart(const std::string& rule);  // selects rule mode
    static void setDSTEnd(const std::string& rule);    // selects rule mode

    static DateTime getStart(const DateTime& d);
    static DateTime getEnd(const DateTime& d);
    // Without an offset: the host's daylight-saving flag at d (localtime_r tm_isdst).
    // With one: the offset when d lies strictly inside the period, else 0.
    static int getDST(const DateTime& d);
    // The instant the rule names in the UTC year of d (capped at DateTime::Max).
    static DateTime getDSTDate(const DateTime& d, const DSTRuleT& rule);
    // Four blank-separated words: week word, weekday, month, hh:mm. TimeException TM_INPUT
    // with "Invalid rule", "Illegal month in rule", "Illegal time of day in rule",
    // "Illegal day of week in rule" or "Illegal week day of month in rule".
    static DSTRuleT parseDSTRule(const std::string& text);
};

}  // namespace Quelto

#endif
