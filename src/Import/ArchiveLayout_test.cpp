/*
 * Checks the layout rules with fixed examples: which product names pass, which strings an instant
 * turns into, and what appears on disk. The first two tests only compute; the last one works in a
 * temporary directory.
 */
#include "Import/ArchiveLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

TEST(ArchiveLayoutTest, RefusesProductNamesThatCouldLeaveTheDirectory) {
    // The explicit length 3 keeps the NUL inside the string; without it the name would end at "a"
    // and be accepted. The last entry is one byte over the limit.
    const std::string refused[] = {"",
                                   ".",
                                   "..",
                                   "a/b",
                                   "/etc",
                                   "a\\b",
                                   "a\nb",
                                   "tab\there",
                                   "\x7F",
                                   std::string("a\0b", 3),
                                   std::string(ArchiveLayout::MaxProductName + 1, 'p')};
    for (const std::string& name : refused) {
        std::string why;
        EXPECT_FALSE(ArchiveLayout::validProductName(name, why)) << name;
        EXPECT_FALSE(why.empty());
    }
    // Three dots name no special directory, and the accented name checks that bytes above 0x7F do
    // not count as control bytes.
    const std::string accepted[] = {"matlab", "adsk-flex 2024", "...", "x.y", "\xC3\xA9t\xC3\xA9"};
    for (const std::string& name : accepted) {
        std::string why;
        EXPECT_TRUE(ArchiveLayout::validProductName(name, why)) << name << ": " << why;
    }
}

TEST(ArchiveLayoutTest, DayDirectoriesAndNamesFollowTheBuildersLayout) {
    ArchiveLayout layout("/arch");
    // 2004-03-07T05:06:07Z
    const int64_t t = 1078635967;
    // "/arch" need not exist, since these calls only build strings.
    EXPECT_EQ(layout.dayDirectory("zaldor2", t), "/arch/zaldor2/2004/3/7/");
    EXPECT_EQ(ArchiveLayout::sliceName("p", t), "p-20040307T000000Z.in.gz");
    EXPECT_EQ(ArchiveLayout::snapshotName("p", t), "LMSTAT-p-20040307T050607Z.in.gz");
    // 05:06:07 is 18367 seconds after midnight, and 1078635967 - 18367 = 1078617600.
    EXPECT_EQ(ArchiveLayout::dayStart(t), 1078617600);
}

TEST(ArchiveLayoutTest, MakesDayDirectoriesOnlyBelowAnExistingArchive) {
    TestTempDir dir;
    std::string why, path;
    EXPECT_FALSE(ArchiveLayout(dir / "missing").checkArchive(why));
    ArchiveLayout layout(dir.path());
    ASSERT_TRUE(layout.checkArchive(why)) << why;
    // Instant 0 is 1970-01-01, so four levels are created: the sub directory, year, month and day.
    ASSERT_TRUE(layout.makeDayDirectory("tessalin", 0, path, why)) << why;
    EXPECT_EQ(path, dir.path() + "/tessalin/1970/1/1/");
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // A file where a directory belongs stops it.
    testutil::writeFile(dir / "zaldor2", "not a directory");
    // The walk stops at its first component: mkdir finds the name taken, and stat shows that it is
    // no directory.
    EXPECT_FALSE(layout.makeDayDirectory("zaldor2", 0, path, why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace Quelto
