/*
 * Lets several locks in one process compete for an archive, which works because flock ties a lock
 * to each separate open.
 */
#include "Import/ImportLock.h"

#include <gtest/gtest.h>

#include <memory>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

TEST(ImportLockTest, ImportersIntoOneArchiveTakeTurns) {
    testutil::TestTempDir dir;
    std::string why;
    auto first = std::make_unique<ImportLock>(dir.path());
    ASSERT_TRUE(first->take(1, why)) << why;
    // The trailing slash must lead to the same lock file.
    ImportLock second(dir.path() + "/");
    EXPECT_FALSE(second.take(1, why));
    EXPECT_NE(why.find("another import"), std::string::npos);
    // Destroying the holder closes its descriptor and frees the lock.
    first.reset();
    ImportLock third(dir.path());
    EXPECT_TRUE(third.take(1, why)) << why;
    ImportLock elsewhere(dir / "missing");
    EXPECT_FALSE(elsewhere.take(1, why));
}

}  // namespace
}  // namespace Quelto
