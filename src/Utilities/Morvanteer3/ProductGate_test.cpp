/*
 * Drives a gate in front of collecting stores through three phases: no rule, a rule that refuses
 * one product, and no rule again. It checks what reaches the stores and how often the rule is
 * asked.
 */
#include "Utilities/Morvanteer3/ProductGate.h"

#include <gtest/gtest.h>

#include "Archive/DenialRecord.h"
#include "Utilities/Morvanteer3/ReaderTest.h"

using Quelto::Event;

TEST(ProductGate, PassesOnlyAdmittedProductsAndAsksOncePerProduct) {
    ReaderTest::CollectingSink events;
    ReaderTest::CollectingDenials denials;
    Quelto::ProductGate gate(events, denials);
    Event e;
    gate.saveTemp("a", e);  // no rule: every product passes
    std::map<std::string, int> asked;
    gate.restrict([&](const std::string& product) {
        ++asked[product];
        return product != "b";
    });
    for (const char* product : {"a", "b", "a", "", "b", "c"}) gate.saveTemp(product, e);
    // An event with its user and host as texts passes the same way, and only then.
    Event named;
    gate.saveTempNamed("a", named, "u", "h");
    gate.saveTempNamed("b", named, "u", "h");
    Quelto::DenialRecord denial;
    denial.product = "b";
    gate.saveDenial(denial);
    denial.product = "c";
    gate.saveDenial(denial);

    // Four events: one before the rule, two from the loop and the named one.
    ASSERT_EQ(events.events["a"].size(), 4u);
    EXPECT_EQ(events.events["a"].back().user, "u");
    EXPECT_EQ(events.events["a"].back().host, "h");
    EXPECT_EQ(events.events[""].size(), 1u);
    EXPECT_EQ(events.events["c"].size(), 1u);
    EXPECT_EQ(events.events.count("b"), 0u);
    ASSERT_EQ(denials.denials.size(), 1u);
    EXPECT_EQ(denials.denials[0].product, "c");
    // Product b came four times, twice in the loop, once named and once as a denial, yet one
    // question settled them all.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"", 1}, {"a", 1}, {"b", 1}, {"c", 1}}));

    gate.restrict(nullptr);
    gate.saveTemp("b", e);
    EXPECT_EQ(events.events["b"].size(), 1u);
}
