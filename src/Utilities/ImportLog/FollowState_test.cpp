/*
 * Checks FollowState against real files in a temporary directory. One test saves a state, loads it
 * into a fresh object and then tries missing and damaged files. The other identifies a small log,
 * changes it step by step and asks sameLog after each change, so each step builds on the file the
 * previous one left.
 */
#include "Utilities/ImportLog/FollowState.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

int openLog(const std::string& path) { return open(path.c_str(), O_RDONLY); }

TEST(FollowStateTest, SavedStateReadsBack) {
    TestTempDir dir;
    FollowState s;
    s.device = 5;
    s.inode = 77;
    s.offset = 1234;
    s.headLength = 100;
    s.headCrc = 0xDEADBEEF;
    s.product = "matlab";
    s.zone = "Europe/Madrid";
    s.clock.known = true;
    s.clock.day = 19205;
    // The largest second of the day that load accepts.
    s.clock.lastTod = 86399;
    s.clock.inFold = true;
    s.clock.lastInstant = 1659398399;
    std::string why;
    ASSERT_TRUE(s.save(dir / "state", why)) << why;
    FollowState back;
    ASSERT_TRUE(back.load(dir / "state", why)) << why;
    EXPECT_EQ(back.inode, 77u);
    EXPECT_EQ(back.offset, 1234u);
    EXPECT_EQ(back.headCrc, 0xDEADBEEFu);
    EXPECT_EQ(back.zone, "Europe/Madrid");
    EXPECT_EQ(back.clock.day, 19205);
    EXPECT_EQ(back.clock.lastTod, 86399);
    EXPECT_TRUE(back.clock.inFold);
    EXPECT_EQ(back.clock.lastInstant, 1659398399);

    FollowState none;
    // Emptied so that the check below proves a missing file sets no message.
    why.clear();
    EXPECT_FALSE(none.load(dir / "missing", why));
    EXPECT_TRUE(why.empty());
    // The second text has the right first line but lacks most keys; the third already fails on its
    // first line.
    for (const char* damaged : {"", "nesk-import-log follow state 1\noffset=12\n", "garbage\n"}) {
        testutil::writeFile(dir / "bad", damaged);
        EXPECT_FALSE(none.load(dir / "bad", why));
        EXPECT_FALSE(why.empty()) << damaged;
    }
}

TEST(FollowStateTest, RotatedTruncatedOrRewrittenLogsAreNotTheSameLog) {
    TestTempDir dir;
    const std::string log = dir / "lmgrd.log";
    testutil::writeFile(log, "10:00:00 (lmgrd) started\n10:00:01 (d) a\n");
    FollowState s;
    std::string why;
    int fd = openLog(log);
    ASSERT_TRUE(FollowState::identify(fd, s, why)) << why;
    close(fd);
    // The log is 25 + 15 = 40 bytes long, so this stands for a log read to its end.
    s.offset = 40;

    // Grown: the same log.
    testutil::writeFile(log, "10:00:00 (lmgrd) started\n10:00:01 (d) a\n10:00:02 (d) b\n");
    fd = openLog(log);
    EXPECT_TRUE(s.sameLog(fd));
    close(fd);
    // Truncated below the offset.
    {
        FILE* f = fopen(log.c_str(), "w");  // same inode
        // Writes 20 bytes, fewer than the offset of 40, so the size alone gives the answer.
        fputs("10:00:00 (lmgrd) st\n", f);
        fclose(f);
    }
    fd = openLog(log);
    EXPECT_FALSE(s.sameLog(fd));
    close(fd);
    // Truncated and written again past the offset: the first bytes differ.
    testutil::writeFile(log, "11:00:00 (lmgrd) started\n11:00:01 (d) a\n11:00:02 (d) b\n");
    // At 55 bytes the log passes the size check, which leaves the checksum to tell.
    fd = openLog(log);
    EXPECT_FALSE(s.sameLog(fd));
    close(fd);
    // Rotated: the path now names a new file.
    testutil::writeFile(dir / "new", "10:00:00 (lmgrd) started\n10:00:01 (d) a\n10:00:02 (d) b\n");
    // Both files exist until the rename, so their inodes differ. The text equals that of the grown
    // log, so only the inode can tell them apart.
    ASSERT_EQ(rename((dir / "new").c_str(), log.c_str()), 0);
    fd = openLog(log);
    EXPECT_FALSE(s.sameLog(fd));
    close(fd);
}

}  // namespace
}  // namespace Quelto
