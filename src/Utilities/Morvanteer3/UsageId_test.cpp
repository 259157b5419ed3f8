#include "Utilities/Morvanteer3/UsageId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {
namespace {

Quelto::Event use(const std::string& f, const std::string& v, const std::string& u,
                const std::string& h) {
    Quelto::Event e;
    e.feature = f;
    e.vendor = v;
    e.user = u;
    e.host = h;
    return e;
}

// Two ids are equal exactly when the usage key texts are: also when names hold ";" and
// different names run together into one text.
TEST(UsageId, EqualExactlyWhenTheKeyTextsAre) {
    const std::vector<Quelto::Event> events = {
        use("f", "v", "u", "h"),   use("f", "v", "u", "h2"),  use("", "", "", ""),
        use("a;b", "c", "u", "h"), use("a", "b;c", "u", "h"), use("a", "b", "c;u", "h"),
        use("a", "b", "c", "u;h"), use("a;b;c", "", "", ""),  use(";", ";", ";", ";"),
        use("", "", "", ";;;"),    use("a", "b", "c", "u"),   use("a;b", "c", "u", "h"),
    };
    for (const Quelto::Event& a : events) {
        EXPECT_EQ(UsageId::of(a), UsageId::ofKey(a.usageKey())) << a.usageKey();
        for (const Quelto::Event& b : events) {
            EXPECT_EQ(UsageId::of(a) == UsageId::of(b), a.usageKey() == b.usageKey())
                << a.usageKey() << " | " << b.usageKey();
            if (a.usageKey() == b.usageKey()) {
                EXPECT_EQ(UsageId::Hash()(UsageId::of(a)), UsageId::Hash()(UsageId::of(b)));
            }
        }
    }
    // A text that is no usage key still has an identity of its own.
    EXPECT_EQ(UsageId::ofKey("x;y"), UsageId::ofKey("x;y"));
    EXPECT_NE(UsageId::ofKey("x;y"), UsageId::ofKey("x;y;"));
}

}  // namespace
}  // namespace Quelto
