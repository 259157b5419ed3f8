/*
 * Exercises RunLocks on the rig's file system, with several lock objects in one process playing
 * separate builds. The fixture lays out input files for a two-day period, and the tests check
 * which products their names yield, which builds exclude each other and how a product without an
 * input file is locked when met. Order matters inside a test, since expectations rely on locks
 * that earlier objects still hold. The lock file names are tested without the fixture.
 */
#include "Utilities/Morvanteer3/RunLocks.h"

#include <gtest/gtest.h>

#include "Utilities/Morvanteer3/BuilderTest.h"

using Quelto::ProductSelection;
using Quelto::RunLocks;

namespace {

const long Jan5 = 1041724800L;  // 2003-01-05T00:00:00Z

class RunLocksTest : public ::testing::Test {
  protected:
    BuilderTest::BuilderRig rig;

    void SetUp() override {
        rig.settings.archiveDir = "/a/";
        rig.settings.periodStartGmt = Quelto::DateTime(Jan5);
        // The period ends where 7 January begins, so the directories of the 5th and 6th are listed
        // and dunelab's is not.
        rig.settings.periodEndGmt = Quelto::DateTime(Jan5 + 2 * 86400);
        // The names cover both poller forms, with the product before or after the time.
        // "LMSTAT-odd.in" and "junk-binary.in" match the listing patterns but stand for no
        // product. The content does not matter here, as only names are looked at.
        for (const char* f : {"tessalin/2003/1/5/LMSTAT-alfcad-20030105T0600Z.in.gz",
                              "tessalin/2003/1/5/LMSTAT-20030105T000000Z-cortis-NESK.in.gz",
                              "tessalin/2003/1/5/LMSTAT-odd.in", "zaldor2/2003/1/6/bormesh-20030106T0000Z.in",
                              "zaldor2/2003/1/6/junk-binary.in", "zaldor2/2003/1/6/aaa-20030106T0000Z.in",
                              // Outside the period.
                              "zaldor2/2003/1/7/dunelab-20030107T0000Z.in"})
            rig.files.setFile(std::string("/a/") + f, "x");
    }

    std::string lockOf(const std::string& product) {
        return "/a/nesk.product-locks/" + RunLocks::lockFileName(product);
    }
};

}  // namespace

TEST_F(RunLocksTest, ProductsOfThePeriodByTheirFileNames) {
    // A default selection means every product. The result is in name order, although the files
    // were set in another.
    EXPECT_EQ(RunLocks::productsOfPeriod(rig.files, rig.settings, ProductSelection()),
              (std::vector<std::string>{"aaa", "alfcad", "bormesh", "cortis"}));
    // dunelab is selected, but its only file lies outside the period, so it is not found.
    EXPECT_EQ(RunLocks::productsOfPeriod(rig.files, rig.settings,
                                         ProductSelection::named({"cortis", "dunelab"})),
              (std::vector<std::string>{"cortis"}));
}

TEST_F(RunLocksTest, BuildsSharingAProductExcludeEachOther) {
    std::string refusal;
    RunLocks first;
    ASSERT_TRUE(first.take(rig.files, rig.settings, ProductSelection::named({"alfcad", "cortis"}),
                           refusal))
        << refusal;
    EXPECT_EQ(first.products(), (std::vector<std::string>{"alfcad", "cortis"}));

    // Another product runs beside it.
    RunLocks beside;
    // Both builds hold the archive lock shared, and their product locks do not overlap.
    EXPECT_TRUE(beside.take(rig.files, rig.settings, ProductSelection::named({"bormesh"}), refusal))
        << refusal;

    // A build sharing cortis is refused, naming it, and keeps nothing it took before it.
    RunLocks sharing;
    // aaa sorts before cortis, so it is locked first and has to be given back when cortis is
    // refused.
    EXPECT_FALSE(sharing.take(rig.files, rig.settings, ProductSelection::named({"aaa", "cortis"}),
                              refusal));
    EXPECT_NE(refusal.find("product \"cortis\""), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(lockOf("cortis")), std::string::npos) << refusal;
    EXPECT_TRUE(sharing.products().empty());
    bool busy = false;
    std::string why;
    // Locking aaa directly shows that it was released. The handle is a temporary that goes at
    // once, so it does not disturb the steps below.
    EXPECT_TRUE(rig.files.lock(lockOf("aaa"), busy, why) != nullptr);

    // A build of every product shares every product.
    RunLocks all;
    // This asks for the archive lock exclusively while first and beside still hold it shared.
    EXPECT_FALSE(all.take(rig.files, rig.settings, ProductSelection(), refusal));
    EXPECT_NE(refusal.find("/a/nesk.run.lock"), std::string::npos) << refusal;

    // Given back when the holders go.
    first = RunLocks();
    beside = RunLocks();
    // The exclusive lock is granted only because both shared holders were replaced by empty
    // objects, which dropped their handles.
    ASSERT_TRUE(all.take(rig.files, rig.settings, ProductSelection(), refusal)) << refusal;
    // A single shard of one still counts as a selection, so it asks for the shared lock and is
    // kept out by the exclusive one.
    EXPECT_FALSE(sharing.take(rig.files, rig.settings, ProductSelection::shard(1, 1), refusal));
    EXPECT_NE(refusal.find("nesk.run.lock"), std::string::npos) << refusal;
}

TEST_F(RunLocksTest, AProductMetLateIsLockedWhenMet) {
    std::string refusal;
    RunLocks other;
    // Finding no product to lock is not a refusal: take succeeds with the shared archive lock
    // alone.
    ASSERT_TRUE(other.take(rig.files, rig.settings, ProductSelection::named({"zeta"}), refusal));
    EXPECT_TRUE(other.products().empty());  // no file name stands for it
    // From here on other holds zeta's lock, which the refusal further down depends on.
    EXPECT_TRUE(other.admit("zeta", rig.journal));

    RunLocks locks;
    // This shard covers all four products of the period, yet it locks them one by one because it
    // is a selection.
    ASSERT_TRUE(locks.take(rig.files, rig.settings, ProductSelection::shard(1, 1), refusal));
    EXPECT_TRUE(locks.admit("alfcad", rig.journal));  // held since take
    EXPECT_TRUE(locks.admit("omega", rig.journal));   // taken now
    // The second call finds omega in the map and does not try to lock it again.
    EXPECT_TRUE(locks.admit("omega", rig.journal));
    EXPECT_TRUE(locks.admit("a/b", rig.journal));  // no file is ever named after it
    // Checked just before the refused product, so that the mark can only come from that call.
    EXPECT_FALSE(rig.journal.isIncomplete());
    EXPECT_FALSE(locks.admit("zeta", rig.journal));
    EXPECT_TRUE(rig.journal.isIncomplete());
    // omega has joined the products locked by take. "a/b" is absent because it was let through
    // without a lock, and zeta because it was refused.
    EXPECT_EQ(locks.products(),
              (std::vector<std::string>{"aaa", "alfcad", "bormesh", "cortis", "omega"}));
}

TEST(RunLocks, LockFileNames) {
    const std::string longName(300, 'x');
    const std::string cut = RunLocks::lockFileName(longName);
    struct Case {
        std::string product, file;
    };
    // Only a leading dot is escaped, so ".." keeps its second one. The accented letter of the last
    // case is two bytes in UTF-8, and each is escaped by itself.
    const Case cases[] = {
        {"alfcad", "alfcad.lock"},
        {"My_Prod-2.0+x", "My_Prod-2.0+x.lock"},
        {".hidden", "%2Ehidden.lock"},
        {"..", "%2E..lock"},
        {"a b;c%", "a%20b%3Bc%25.lock"},
        {"caf\xc3\xa9", "caf%C3%A9.lock"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunLocks::lockFileName(c.product), c.file) << c.product;
    // 100 bytes kept, "~", 16 hash digits and ".lock" make 122.
    EXPECT_EQ(cut.size(), 100 + 1 + 16 + 5u);
    EXPECT_EQ(cut.compare(0, 100, std::string(100, 'x')), 0);
    // Both names share their first 100 bytes, so only the hash can tell them apart.
    EXPECT_NE(cut, RunLocks::lockFileName(longName + "y"));
}
