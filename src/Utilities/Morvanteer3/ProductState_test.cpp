// ProductState: the feature table and the check on product names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/Morvanteer3/ProductState.h"

using Quelto::Event;

namespace {

Event makeEvent(int32_t time, Quelto::EventType type) {
    Event e;
    e.time = time;
    e.type = type;
    return e;
}

}  // namespace

TEST(ProductState, UpdateKnownMergesFeatureDescriptions) {
    Quelto::ProductState state("p");
    Event empty;
    state.updateKnown(empty, nullptr);
    EXPECT_TRUE(state.knownFeatures.empty());

    // User, host and counts are filled in so that the checks below can show them cleared in the
    // stored entry.
    Event first = makeEvent(1, Quelto::STATUS);
    first.feature = "f";
    first.vendor = "v";
    first.version = "1.0";
    first.issued = 5;
    first.user = "u";
    first.host = "h";
    first.used = 2;
    first.queued = 1;
    state.updateKnown(first, nullptr);
    ASSERT_EQ(state.knownFeatures.count("f;v"), 1u);
    // A reference and not a copy, so the later checks of k see what each merge changes in the
    // table.
    const Event& k = state.knownFeatures["f;v"];
    EXPECT_EQ(k.user, "");
    EXPECT_EQ(k.host, "");
    EXPECT_EQ(k.used, 0);
    EXPECT_EQ(k.queued, 0);
    EXPECT_EQ(k.version, "1.0");

    // Blanks of the event are filled from the table.
    Event blank = makeEvent(2, Quelto::CHANGE);
    blank.feature = "f";
    blank.vendor = "v";
    state.updateKnown(blank, nullptr);
    EXPECT_EQ(blank.version, "1.0");
    EXPECT_EQ(blank.issued, 5u);

    // Values of the event replace the table's.
    Event newer = blank;
    // The call above filled blank, so newer starts with version 1.0 and issued 5, and both are
    // changed here.
    newer.version = "2.0";
    newer.issued = 9;
    state.updateKnown(newer, nullptr);
    EXPECT_EQ(k.version, "2.0");
    EXPECT_EQ(k.issued, 9u);

    // Through an index the same entry is found and merged; a new feature is indexed too.
    Quelto::ProductState::FeatureIndex index;
    Event again = blank;
    // The copy carries the 1.0 and 5 filled in earlier; left in place, they would overwrite the
    // table's 2.0 and 9 instead of being filled from it.
    again.version = "";
    again.issued = 0;
    // The index is still empty, so this call finds the entry by its key text and then records it
    // in the index.
    state.updateKnown(again, &index);
    EXPECT_EQ(again.version, "2.0");
    Event other = first;
    other.feature = "g";
    state.updateKnown(other, &index);
    // The call before added g;v to the table and the index; this one finds it through the index,
    // so the table holds just f;v and g;v.
    state.updateKnown(other, &index);
    EXPECT_EQ(state.knownFeatures.size(), 2u);
}

TEST(ProductState, ProductNamesThatCouldLeaveADirectoryAreInvalid) {
    // Dots are refused only as the whole name, so "..x" passes while "../../escape" fails on its
    // slash. The explicit length of 3 keeps the zero byte inside its string; without it the text
    // would end there and be the valid name "n".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"MATLAB", true},
        {"abaqus-6.1", true},
        {"a b", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../../escape", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"nl\n", false},
        {std::string("n\0l", 3), false},
        {"del\x7F", false},
        {"prod?", false},
        {"*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Quelto::ProductState::isValidProduct(c.first), c.second) << c.first;
}
