#include "Utilities/Morvanteer3/UsageKey.h"

#include <gtest/gtest.h>

#include <string>

#include "Utilities/Morvanteer3/Event.h"

namespace {

// A key's text is its names joined by ";", and its id is the id of that text, also when
// names are empty or hold ";" themselves.
TEST(UsageKey, TextAndIdAreThoseOfTheJoinedNames) {
    struct Case {
        const char* feature;
        const char* vendor;
        const char* user;
        const char* host;
        const char* text;
    };
    for (const Case& c : {Case{"f", "v", "u", "h", "f;v;u;h"}, Case{"f", "", "u", "", "f;;u;"},
                          Case{"f;g", "v", "u", "h", "f;g;v;u;h"},
                          Case{"f", "v", "u;x", "h;", "f;v;u;x;h;"}}) {
        Quelto::Event e;
        e.feature = c.feature;
        e.vendor = c.vendor;
        e.user = c.user;
        e.host = c.host;
        const Quelto::UsageKey key = Quelto::UsageKey::of(e);
        EXPECT_EQ(key.text(), c.text);
        EXPECT_EQ(key.id(), Quelto::UsageId::ofKey(c.text)) << c.text;
        e.user = "other";
        EXPECT_NE(Quelto::UsageKey::of(e).id(), key.id()) << c.text;
    }
}

}  // namespace
