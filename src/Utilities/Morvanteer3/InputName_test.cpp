/*
 * Checks InputName::productOf with a table of names, each with its directory kind and the product
 * expected. A name is taken apart by the rules of its kind, so the same form can give a product in
 * one directory and none in the other.
 */
#include "Utilities/Morvanteer3/InputName.h"

#include <gtest/gtest.h>

using Quelto::InputName;

TEST(InputName, ProductOfEachForm) {
    struct Case {
        const char* name;
        bool poller;
        const char* product;  // null: the name stands for no product
    };
    // Products with hyphens of their own, such as "my-prod" and "a-b", must come out whole. Names
    // with an empty product part, such as "-20030106T0600Z.in", stand for no product, as do those
    // with anything between stamp and suffix.
    const Case cases[] = {
        {"LMSTAT-alfcad-20030106T0600Z.in.gz", true, "alfcad"},
        {"LMSTAT-my-prod-20221030T123456Z.in", true, "my-prod"},
        {"LMSTAT-20030107T000000Z-bormesh-NESK.in.gz", true, "bormesh"},
        {"LMSTAT-20030107T000000Z-a-b-NESK.in", true, "a-b"},
        {"alfcad-20030106T0000Z.in.gz", false, "alfcad"},
        {"matlab-20221030T000000Z.in.gz", false, "matlab"},
        {"x-y-20221030T000000Z.in", false, "x-y"},
        // Other forms: read by every build.
        {"LMSTAT-alfcad-20030106T0600Z-resent.in.gz", true, nullptr},
        {"LMSTAT-empty.in", true, nullptr},
        {"LMSTAT-a.in", true, nullptr},
        {"junk-binary.in", false, nullptr},
        {"alfcad-20030106T06Z.in", false, nullptr},
        {"alfcad-2003010xT0600Z.in", false, nullptr},
        {"alfcad-20030106T0600Z.txt", false, nullptr},
        {"-20030106T0600Z.in", false, nullptr},
        {"LMSTAT--20030106T0600Z.in", true, nullptr},
        {"LMSTAT-20030107T000000Z--NESK.in", true, nullptr},
        {"alfcad-20030106T0600Z.in", true, nullptr},  // a debug-log name in the poller directory
        // A product part that could not be a product.
        {"a\x01-20030106T0600Z.in", false, nullptr},
        {"..-20030106T0600Z.in", false, nullptr},
        {"a*-20030106T0600Z.in", false, nullptr},
    };
    for (const Case& c : cases) {
        // The preset text shows whether productOf writes to product: it must still be there after
        // a false answer.
        std::string product = "unchanged";
        const bool found = InputName::productOf(c.name, c.poller, product);
        EXPECT_EQ(found, c.product != nullptr) << c.name;
        EXPECT_EQ(product, c.product ? c.product : "unchanged") << c.name;
    }
}
