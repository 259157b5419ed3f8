// The in-memory file system: what the builder's unit tests rely on it for (listing,
// replacing and appending, abandoning, failures made on request, locks).
#include "File/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exception/FileException.h"

using Quelto::FileException;
using Quelto::FileSystem;
using Quelto::MemoryFileSystem;

TEST(MemoryFileSystem, ListsMatchingFilesOfOneDirectorySorted) {
    MemoryFileSystem fs;
    // "/a/d/sub/" and "/a/dd/" both begin with the text "/a/d", so a listing that merely compared
    // prefixes would let their files in. The names are set out of order so that the sorting shows.
    for (const char* path : {"/a/d/LMSTAT-2.in", "/a/d/LMSTAT-1.in.gz", "/a/d/other.in",
                             "/a/d/sub/LMSTAT-3.in", "/a/dd/LMSTAT-4.in"})
        fs.setFile(path, "x");
    EXPECT_EQ(fs.list("/a/d/", "LMSTAT-*.in*"),
              (std::vector<std::string>{"LMSTAT-1.in.gz", "LMSTAT-2.in"}));
    // The directory is given without its final slash here and must list the same files.
    EXPECT_EQ(fs.list("/a/d", "*"), (std::vector<std::string>{"LMSTAT-1.in.gz", "LMSTAT-2.in",
                                                               "other.in"}));
    EXPECT_TRUE(fs.list("/missing/", "*").empty());
    EXPECT_FALSE(fs.unreadable("/missing/"));
    // A directory that cannot be read lists as empty, just like a missing one; only unreadable
    // tells the two apart.
    fs.makeUnreadable("/a/d/");
    EXPECT_TRUE(fs.list("/a/d/", "*").empty());
    EXPECT_TRUE(fs.unreadable("/a/d/"));
}

TEST(MemoryFileSystem, LinesOutReplaceAppendAndAbandon) {
    MemoryFileSystem fs;
    fs.setFile("/f.in", "old\n");
    {
        auto out = fs.openOutput("/f.in", FileSystem::APPEND);
        EXPECT_TRUE(out->write("one\n"));
        out->writeLine("two");
        out->commit();
        // A committed output takes no more text, so the late write must throw and the text checked
        // below must lack it.
        EXPECT_THROW(out->write("late"), FileException);
    }
    EXPECT_EQ(fs.text("/f.in"), "old\none\ntwo\n");
    fs.openOutput("/f.in", FileSystem::REPLACE)->commit();
    EXPECT_EQ(fs.text("/f.in"), "");
    // Abandoning removes the name itself, including the empty file committed just before, instead
    // of restoring what was there.
    fs.openOutput("/f.in", FileSystem::REPLACE)->abandon();
    EXPECT_FALSE(fs.exists("/f.in"));

    // Covers two edge cases: the empty line in the middle is kept, and the last line counts
    // without a newline.
    fs.setFile("/g.in", "a\n\nb");
    auto in = fs.openInput("/g.in");
    std::vector<std::string> lines;
    std::string line;
    while (in->readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_THROW(fs.openInput("/none.in"), FileException);
}

TEST(MemoryFileSystem, FailuresOnRequest) {
    MemoryFileSystem fs;
    fs.setFile("/r.in", "x\n");
    fs.refuse("/r.in");
    EXPECT_THROW(fs.openInput("/r.in"), FileException);
    EXPECT_THROW(fs.openOutput("/r.in", FileSystem::APPEND), FileException);

    fs.setFile("/cut.in", "x\n");
    // The one line is still delivered; the failure comes at the second read, where the end of the
    // file would otherwise be reported.
    fs.failReads("/cut.in");
    auto in = fs.openInput("/cut.in");
    std::string line;
    EXPECT_TRUE(in->readLine(line));
    EXPECT_THROW(in->readLine(line), FileException);

    // The opening succeeds and the failure shows later: write returns false, while writeLine and
    // commit throw.
    fs.failWrites("/full.in");
    auto out = fs.openOutput("/full.in", FileSystem::REPLACE);
    EXPECT_FALSE(out->write("x"));
    EXPECT_THROW(out->writeLine("x"), FileException);
    EXPECT_THROW(out->commit(), FileException);
}

TEST(MemoryFileSystem, OneHolderPerLock) {
    MemoryFileSystem fs;
    // Starts as true so that the check below proves a successful lock clears it.
    bool busy = true;
    std::string why;
    auto first = fs.lock("/a/run.lock", busy, why);
    ASSERT_TRUE(first != nullptr);
    EXPECT_FALSE(busy);
    EXPECT_TRUE(fs.lock("/a/run.lock", busy, why) == nullptr);
    EXPECT_TRUE(busy);
    first.reset();
    EXPECT_TRUE(fs.lock("/a/run.lock", busy, why) != nullptr);
}

TEST(MemoryFileSystem, SharedHoldersExcludeAnExclusiveOne) {
    MemoryFileSystem fs;
    bool busy = false;
    std::string why;
    auto one = fs.lockShared("/a/run.lock", busy, why);
    auto two = fs.lockShared("/a/run.lock", busy, why);
    ASSERT_TRUE(one != nullptr && two != nullptr);
    EXPECT_TRUE(fs.lock("/a/run.lock", busy, why) == nullptr);
    EXPECT_TRUE(busy);
    // One shared holder remains, which is enough to keep the exclusive one out.
    one.reset();
    EXPECT_TRUE(fs.lock("/a/run.lock", busy, why) == nullptr);
    two.reset();
    auto sole = fs.lock("/a/run.lock", busy, why);
    ASSERT_TRUE(sole != nullptr);
    EXPECT_TRUE(fs.lockShared("/a/run.lock", busy, why) == nullptr);
    EXPECT_TRUE(busy);
}
