/*
 * Checks the naming rules on fixed days, then lookup and listing against real files in a temporary
 * directory. The second test creates its directory through dayDir() itself, so it relies on the
 * first one to pin the literal layout.
 */
#include "Archive/ArchivePaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

TEST(ArchivePathsTest, NamesAndDirectories) {
    const int64_t day = 1078617600 + 3600;  // 2004-03-07T01:00:00Z
    EXPECT_EQ(ArchivePaths::dayDir("/a", day), "/a/tessalin/2004/3/7/");
    EXPECT_EQ(ArchivePaths::dayDir("/a/", day), "/a/tessalin/2004/3/7/");
    EXPECT_EQ(ArchivePaths::plainName(ArchivePaths::EVENTS, "alfcad", day),
              "EVENTS-20040307T000000Z-alfcad.in");
    // One second before 1970 belongs to 1969-12-31; rounding towards zero would name 1970-01-01
    // instead.
    EXPECT_EQ(ArchivePaths::plainName(ArchivePaths::DENIALS, "x", -1),
              "DENIALS-19691231T000000Z-x.in");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\nb", "\x7f"})
        EXPECT_FALSE(ArchivePaths::usableProduct(bad)) << bad;
    EXPECT_TRUE(ArchivePaths::usableProduct("a b;c..d"));
}

TEST(ArchivePathsTest, FindsTheFilesOfADay) {
    TestTempDir dir;
    const int64_t day = 1041897600;  // 2003-01-07
    std::string d = ArchivePaths::dayDir(dir.path(), day);
    ASSERT_EQ(::system(("mkdir -p '" + d + "'").c_str()), 0);
    // Beside the real files stand near misses: another day, another prefix, an ending that is
    // neither ".in" nor ".in.gz", and "..in", which leaves the unusable product ".".
    for (const char* name :
         {"EVENTS-20030107T000000Z-alfcad.in.gz", "EVENTS-20030107T000000Z-bor.mesh.in",
          "EVENTS-20030107T000000Z-both.in", "EVENTS-20030107T000000Z-both.in.gz",
          "EVENTS-20030106T000000Z-wrongday.in", "EVENTS-20030107T000000Z-..in",
          "EVENTS-20030107T000000Z-x.in.orig.copy", "DENIALS-20030107T000000Z-alfcad.in.gz",
          "LMSTAT-20030107T000000Z-alfcad-NESK.in.gz"})
        testutil::writeFile(d + name, "");
    EXPECT_EQ(ArchivePaths::productsOn(dir.path(), ArchivePaths::EVENTS, day),
              (std::set<std::string>{"alfcad", "bor.mesh", "both"}));
    // Five seconds into the day must still find the same directory and file names.
    EXPECT_EQ(ArchivePaths::productsOn(dir.path(), ArchivePaths::DENIALS, day + 5),
              (std::set<std::string>{"alfcad"}));
    // Left uninitialised on purpose of the call: existing() writes it before anything else, even
    // for a refused product.
    bool both;
    EXPECT_EQ(ArchivePaths::existing(dir.path(), ArchivePaths::EVENTS, "both", day, &both),
              d + "EVENTS-20030107T000000Z-both.in.gz");
    EXPECT_TRUE(both);
    EXPECT_EQ(ArchivePaths::existing(dir.path(), ArchivePaths::EVENTS, "bor.mesh", day, &both),
              d + "EVENTS-20030107T000000Z-bor.mesh.in");
    EXPECT_FALSE(both);
    // Refused by the name check, so the result is empty whatever lies at that path.
    EXPECT_EQ(ArchivePaths::existing(dir.path(), ArchivePaths::EVENTS, "../x", day), "");
    EXPECT_EQ(ArchivePaths::existing(dir.path(), ArchivePaths::DENIALS, "none", day), "");
}

}  // namespace
}  // namespace Quelto
