/*
 * Writes, replaces and reads files in a temporary directory, then lists it to see what a success
 * or a failure leaves there.
 */
#include "Import/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <vector>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

// The order is whatever readdir gives, so comparing with a fixed list works only for a single
// entry.
std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    return out;
}

TEST(AtomicFileTest, ReplacesWholeFilesAndLeavesNothingElseBehind) {
    TestTempDir dir;
    std::string why, back;
    // Starting from true shows that read itself clears the flag for a missing file.
    bool exists = true;
    ASSERT_TRUE(AtomicFile::read(dir / "f.gz", back, exists, why));
    EXPECT_FALSE(exists);
    ASSERT_TRUE(AtomicFile::write(dir.path(), "f.gz", "old\n", true, why)) << why;
    ASSERT_TRUE(AtomicFile::write(dir.path(), "f.gz", "new line\n", true, why)) << why;
    ASSERT_TRUE(AtomicFile::read(dir / "f.gz", back, exists, why)) << why;
    EXPECT_TRUE(exists);
    EXPECT_EQ(back, "new line\n");
    // libdeflate wrote the file; reading it with zlib's gzip functions checks the format without
    // going through AtomicFile::read.
    EXPECT_EQ(testutil::readGzip(dir / "f.gz"), "new line\n");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"f.gz"});
}

TEST(AtomicFileTest, FailureLeavesTheTargetAlone) {
    TestTempDir dir;
    std::string why;
    EXPECT_FALSE(AtomicFile::write(dir / "no-such-dir", "f", "x\n", false, why));
    EXPECT_NE(why.find("no-such-dir"), std::string::npos);
    // A directory in the target's place cannot be replaced by a file.
    ASSERT_EQ(mkdir((dir / "taken").c_str(), 0755), 0);
    // Here only the rename fails, after the temporary file is complete, so the listing below also
    // proves that it was unlinked.
    EXPECT_FALSE(AtomicFile::write(dir.path(), "taken", "x\n", false, why));
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"taken"});
    // A cut gzip file does not read as a shorter file.
    testutil::writeGzip(dir / "g.gz", std::string(100000, 'a') + "\n");
    std::string packed = testutil::readFile(dir / "g.gz");
    // A gzip member ends in an eight-byte trailer. Cutting ten bytes also takes the last two of
    // the compressed data, so inflate never reaches the end of the stream.
    testutil::writeFile(dir / "g.gz", packed.substr(0, packed.size() - 10));
    std::string back;
    bool exists = false;
    EXPECT_FALSE(AtomicFile::read(dir / "g.gz", back, exists, why));
}

}  // namespace
}  // namespace Quelto
