/*
 * Follows one counted object through copies, setNull() and kill(), using an int in the test's
 * frame that the object's destructor raises. Inner blocks end holders at a chosen point, so a
 * count of 0 or 1 shows when the object died and that it died once. The int is declared before the
 * holders because the destructor writes to it.
 */
#include "Tools/SmartPointer.h"

#include <gtest/gtest.h>

using namespace Quelto;

namespace {
struct Counted {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() { ++*deaths; }
    int* deaths;
};
}  // namespace

TEST(SmartPointer, LastHolderDestroys) {
    int deaths = 0;
    {
        SmartPointer<Counted> a(new Counted(&deaths));
        {
            SmartPointer<Counted> b = a;
            SmartPointer<Counted> c;
            c = b;
            EXPECT_EQ(c.get(), a.get());
        }
        EXPECT_EQ(deaths, 0);
        a = a;  // self-assignment keeps the object
        EXPECT_FALSE(a.isNull());
    }
    EXPECT_EQ(deaths, 1);
}

TEST(SmartPointer, SetNullReleasesOnlyThisHolder) {
    int deaths = 0;
    SmartPointer<Counted> a(new Counted(&deaths));
    SmartPointer<Counted> b = a;
    a.setNull();
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_EQ(deaths, 0);
    b.setNull();
    EXPECT_EQ(deaths, 1);
}

TEST(SmartPointer, KillDestroysNowForEveryHolderOnce) {
    int deaths = 0;
    {
        SmartPointer<Counted> a(new Counted(&deaths));
        SmartPointer<Counted> b = a;
        b.kill();
        EXPECT_EQ(deaths, 1);
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(a.get(), nullptr);
        a.kill();  // a second kill finds nothing
        // Copying a killed holder shares the block whose object is already null.
        SmartPointer<Counted> c = a;
        EXPECT_TRUE(c.isNull());
    }
    EXPECT_EQ(deaths, 1);
    SmartPointer<Counted> empty;
    EXPECT_TRUE(empty.isNull());
    empty.kill();
}
