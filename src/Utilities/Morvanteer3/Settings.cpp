/*
 * Fills the settings that have defaults from the configuration and maps the words of the two modes
 * to their values. readKeys lowers each mode word before handing it to the mapping function, which
 * compares exactly. An unknown or empty word is no error but selects the fallback mode.
 */
#include "Utilities/Morvanteer3/Settings.h"

#include <vector>

#include "Config/ConfReader.h"
#include "Tools/StringTools.h"

namespace Quelto {

namespace {

const char* const CorrectionsPrefix = "nesk.corrections.";
const char* const CasePrefix = "nesk.case-sensitivity.";

}  // namespace

// logWithoutPolls is absent here because it has its default in the class.
Settings::Settings()
    : compress(true),
      logProcessing(false),
      missingOutMode(MissingOutMode::MEDIAN),
      countZeroMode(CountZeroMode::LEAVE),
      maxPollTime(600),
      forceLowerUser(false),
      forceLowerHost(false) {}

// The caller has to lower the word first: "MAX" as it stands would give MEDIAN.
MissingOutMode Settings::missingOutValue(const std::string& word) {
    if (word == "max") return MissingOutMode::MAX;
    if (word == "min") return MissingOutMode::MIN;
    if (word == "none" || word == "ignore") return MissingOutMode::NONE;
    return MissingOutMode::MEDIAN;
}

CountZeroMode Settings::countZeroValue(const std::string& word) {
    if (word == "count-one") return CountZeroMode::COUNT_ONE;
    if (word == "count-all") return CountZeroMode::COUNT_ALL;
    return CountZeroMode::LEAVE;
}

void Settings::readKeys(const ConfReader& conf) {
    compress = true;
    conf.getBool("nesk.build.compress", compress);
    forceLowerUser = false;
    forceLowerHost = false;
    conf.getBool(std::string(CasePrefix) + "username-forcelower", forceLowerUser);
    conf.getBool(std::string(CasePrefix) + "hostname-forcelower", forceLowerHost);

    std::string text;
    if (conf.getString(std::string(CorrectionsPrefix) + "ignore-pollercollisions", text, true,
                       true) == 0) {
        std::vector<std::string> pieces;
        StringTools::split(text, ',', pieces, 0);
        // The set drops repeated names, and the pieces join whatever it already holds.
        ignorePollerCollisions.insert(pieces.begin(), pieces.end());
    }

    // Cleared because text may still hold the product list, which must not be taken for a mode
    // word.
    text.clear();
    conf.getString(std::string(CorrectionsPrefix) + "missing-out", text, true, true);
    StringTools::makeLower(text);
    missingOutMode = missingOutValue(text);

    text.clear();
    conf.getString(std::string(CorrectionsPrefix) + "count-zero-as-one", text, true, false);
    StringTools::makeLower(text);
    countZeroMode = countZeroValue(text);

    long pollTime = 0;
    if (conf.getInteger(std::string(CorrectionsPrefix) + "max-poll-time", pollTime) == 0) {
        // Where long has 64 bits the value is clamped before it is narrowed: 3000000000 becomes
        // 2147483647 instead of wrapping.
        if (pollTime > 2147483647L) pollTime = 2147483647L;
        // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit
        // long.
        if (pollTime < -2147483647L - 1) pollTime = -2147483647L - 1;
        maxPollTime = static_cast<int32_t>(pollTime);
    }

    conf.getBool(std::string(CorrectionsPrefix) + "log-without-polls", logWithoutPolls);
    conf.getBool("nesk.log.processing", logProcessing);
}

}  // namespace Quelto
