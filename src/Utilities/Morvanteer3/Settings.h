// Settings: the builder's configuration as one value, every key with its default. NESK
// fills it once (configure) and every stage reads it; nothing changes it during a build.
// The configuration words of the two modes are mapped here and nowhere else.
#ifndef QUELTO_SETTINGS_H
#define QUELTO_SETTINGS_H

#include <cstdint>
#include <set>
#include <string>

#include "Time/DateTime.h"

namespace Quelto {

class ConfReader;

// Where the corrections place the checkout missing before a check-in
// (nesk.corrections.missing-out).
enum class MissingOutMode : int32_t {
    MAX = 0,     // "max": after the last poll start or server start
    MEDIAN = 1,  // "med" and any other word: after the last poll end or server start
    MIN = 2,     // "min": right before the check-in
    NONE = 3     // "none", "ignore": the check-in is neutralised instead
};

// What a checkout with its check-in in the same second becomes
// (nesk.corrections.count-zero-as-one).
enum class CountZeroMode : int32_t {
    LEAVE = 0,      // any other word: left as it is
    COUNT_ONE = 1,  // "count-one": a use of one second
    COUNT_ALL = 2   // "count-all": a use of one second, also counted into ZERO records
};

class Settings {
  public:
    Settings();

    std::string archiveDir;  // nesk.archive-dir, with a trailing "/"
    std::string tempDir;     // Quelto.directories.temp, with a trailing "/"
    bool compress;           // nesk.build.compress (true)
    bool logProcessing;      // nesk.log.processing (false)
    // nesk.corrections.ignore-pollercollisions, lower-cased; "all" for every product.
    std::set<std::string> ignorePollerCollisions;
    MissingOutMode missingOutMode;  // MEDIAN
    CountZeroMode countZeroMode;    // LEAVE
    int32_t maxPollTime;            // nesk.corrections.max-poll-time (600)
    // nesk.corrections.log-without-polls: a product-day with no poll and no server start
    // is built from its log events on the state the product holds.
    bool logWithoutPolls = false;
    bool forceLowerUser;            // nesk.case-sensitivity.username-forcelower (false)
    bool forceLowerHost;            // nesk.case-sensitivity.hostname-forcelower (false)
    // The period: local midnights of the start date and of the day after the end date,
    // and the same widened to whole GMT days. Both ends are exclusive.
    DateTime periodStart;
    DateTime periodEnd;
    DateTime periodStartGmt;
    DateTime periodEndGmt;

    // Reads the keys that have defaults (not the directories, not the period).
    void readKeys(const ConfReader& conf);

    static MissingOutMode missingOutValue(const std::string& word);
    static CountZeroMode countZeroValue(const std::string& word);
};

}  // namespace Quelto

#endif
