// Settings: the configuration words of the two modes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Utilities/Morvanteer3/Settings.h"

TEST(Settings, WordsMapToModes) {
    using Quelto::CountZeroMode;
    using Quelto::MissingOutMode;
    using Quelto::Settings;
    // The words are in lower case, as readKeys passes them on; "average" and the empty word show
    // the fallback to MEDIAN.
    const std::vector<std::pair<std::string, MissingOutMode>> missing = {
        {"max", MissingOutMode::MAX},       {"med", MissingOutMode::MEDIAN},
        {"min", MissingOutMode::MIN},       {"none", MissingOutMode::NONE},
        {"ignore", MissingOutMode::NONE},   {"average", MissingOutMode::MEDIAN},
        {"", MissingOutMode::MEDIAN},
    };
    // The word is printed on failure because the loop carries on and the values alone would not
    // tell which row failed.
    for (const auto& c : missing) EXPECT_EQ(Settings::missingOutValue(c.first), c.second) << c.first;
    // "count" begins both real words, so this row shows that a partial match is not enough.
    const std::vector<std::pair<std::string, CountZeroMode>> zero = {
        {"count-one", CountZeroMode::COUNT_ONE},
        {"count-all", CountZeroMode::COUNT_ALL},
        {"count", CountZeroMode::LEAVE},
        {"", CountZeroMode::LEAVE},
    };
    for (const auto& c : zero) EXPECT_EQ(Settings::countZeroValue(c.first), c.second) << c.first;
    // The numbers are those of the temporary files' and tests' notation.
    EXPECT_EQ(static_cast<int>(MissingOutMode::NONE), 3);
    // The cast is needed because a scoped enum does not convert to int by itself.
    EXPECT_EQ(static_cast<int>(CountZeroMode::COUNT_ALL), 2);
}
