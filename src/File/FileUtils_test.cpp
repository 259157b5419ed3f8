/*
 * Tests the path, directory and file helpers of FileUtils and FileOps through their results. The
 * name functions are fed tables of literal strings, while the others work on real files below a
 * TestTempDir that belongs to the one test. File content is written and read back with testutil
 * helpers, not with the functions under test. The order of steps within a test matters, because
 * later expectations rely on files that earlier calls left behind.
 */
#include "File/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "File/FileOps.h"
#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::fileExists;
using testutil::readFile;
using testutil::TestTempDir;
using testutil::writeFile;

// One path with the three parts expected of it. In the cases below dirName followed by baseName
// gives back path, so the cut loses no character.
struct PathCase {
    std::string path;
    std::string dirName;
    std::string baseName;
    std::string suffix;
};

// The suffix is what follows the last dot of the whole path, not of the base name: "/a.d/file" has
// no dot in "file", so its suffix is "d/file". The separator, slash or backslash, stays with the
// directory part.
TEST(FileUtilsTest, PathArithmetic) {
    const PathCase cases[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt", "txt"},
        {"c.txt", "", "c.txt", "txt"},
        {"/a/b/", "/a/b/", "", ""},
        {"a\\b\\c.in.gz", "a\\b\\", "c.in.gz", "gz"},
        {"/a.d/file", "/a.d/", "file", "d/file"},
        {"", "", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUtils::getDirName(c.path), c.dirName);
        EXPECT_EQ(FileUtils::getBaseName(c.path), c.baseName);
        EXPECT_EQ(FileUtils::getSuffix(c.path), c.suffix);
    }
}

// completeDirName appends a slash only when a non-empty name lacks a final separator, and does so
// even if the name is written with backslashes. correctSeparation turns a run of separators into
// one slash but keeps a leading backslash, so "//x" becomes "/x". trimDirName cuts trailing
// separators yet leaves one when nothing else remains: "///" becomes "/".
TEST(FileUtilsTest, NameNormalisation) {
    struct Case {
        std::string in, completed, corrected, trimmed;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"/", "/", "/", "/"},
        {"\\", "\\", "\\", "\\"},
        {"a//b\\\\c", "a//b\\\\c/", "a/b/c", "a//b\\\\c"},
        {"\\a\\b", "\\a\\b/", "\\a/b", "\\a\\b"},
        {"//x", "//x/", "/x", "//x"},
        {"/a/b///", "/a/b///", "/a/b/", "/a/b"},
        {"///", "///", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The functions change their argument in place, so s is set back to the input before the
        // next call.
        std::string s = c.in;
        FileUtils::completeDirName(s);
        EXPECT_EQ(s, c.completed);
        s = c.in;
        FileUtils::correctSeparation(s);
        EXPECT_EQ(s, c.corrected);
        s = c.in;
        FileUtils::trimDirName(s);
        EXPECT_EQ(s, c.trimmed);
    }
    EXPECT_TRUE(FileUtils::isLegal("/a/b.txt"));
    EXPECT_FALSE(FileUtils::isLegal("/a/b*.txt"));
    EXPECT_FALSE(FileUtils::isLegal("/a/b?.txt"));
    EXPECT_FALSE(FileUtils::isLegal("/a/b/"));
    EXPECT_FALSE(FileUtils::isLegal("a\\"));
}

TEST(FileUtilsTest, VerifyPathCreatesDirectoriesTopDown) {
    TestTempDir tmp;
    EXPECT_TRUE(FileUtils::verifyPath(tmp / "x/y/z.log"));
    EXPECT_TRUE(FileOps::isDir(tmp / "x"));
    EXPECT_TRUE(FileOps::isDir(tmp / "x/y"));
    // Only the directories are made; the last part has no trailing separator and is taken for a
    // file name.
    EXPECT_FALSE(fileExists(tmp / "x/y/z.log"));
    // A trailing separator ensures the directory itself.
    EXPECT_TRUE(FileUtils::verifyPath(tmp / "d1/d2/"));
    EXPECT_TRUE(FileOps::isDir(tmp / "d1/d2"));
    // An empty path asks for nothing and succeeds, whereas a bare name without a separator is a
    // failure.
    EXPECT_TRUE(FileUtils::verifyPath(""));
    EXPECT_FALSE(FileUtils::verifyPath("nodirectorypart"));
    // A directory that cannot be created (its parent is a file) fails.
    writeFile(tmp / "plain", "x");
    EXPECT_FALSE(FileUtils::verifyPath(tmp / "plain/sub/f.log"));
}

// Entries are ordered by name with a letter for their kind behind it, which can differ from plain
// name order. File b is created before a, so creation order cannot pass for sorted order.
TEST(FileUtilsTest, ReadDirSortedPutsKindLetterIntoTheOrder) {
    TestTempDir tmp;
    writeFile(tmp / "LMSTAT-b.in.gz", "");
    writeFile(tmp / "LMSTAT-a.in", "");
    ASSERT_EQ(::mkdir((tmp / "LMSTAT-c.in").c_str(), 0755), 0);
    writeFile(tmp / "other.in", "");
    std::vector<DirEntryT> entries = FileUtils::readDirSorted(tmp.path(), "LMSTAT-*.in*");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "LMSTAT-a.in");
    EXPECT_EQ(entries[1].name, "LMSTAT-b.in.gz");
    EXPECT_EQ(entries[2].name, "LMSTAT-c.in");
    EXPECT_TRUE(entries[0].isFile);
    EXPECT_TRUE(entries[1].isFile);
    EXPECT_FALSE(entries[2].isFile);

    // ".in" sorts after ".in.gz" of the same stem: "." is smaller than the kind letter.
    writeFile(tmp / "X.in", "");
    writeFile(tmp / "X.in.gz", "");
    entries = FileUtils::readDirSorted(tmp.path() + "/", "X.*");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "X.in.gz");
    EXPECT_EQ(entries[1].name, "X.in");
}

// A missing directory and an empty directory name both yield an empty list, as does a pattern
// without matches, so the list alone does not tell these cases apart.
TEST(FileUtilsTest, ReadDirPatternsAndMissingDirectory) {
    TestTempDir tmp;
    writeFile(tmp / ".hidden", "");
    writeFile(tmp / "a.txt", "");
    EXPECT_TRUE(FileOps::readDir(tmp / "missing", "*").empty());
    EXPECT_TRUE(FileOps::readDir("", "*").empty());
    std::vector<DirEntryT> all = FileUtils::readDirSorted(tmp.path(), "*");
    // "*" also matches names with a leading dot, "." and ".." included ("..D" < ".D").
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].name, "..");
    EXPECT_FALSE(all[0].isFile);
    EXPECT_EQ(all[1].name, ".");
    EXPECT_EQ(all[2].name, ".hidden");
    EXPECT_EQ(all[3].name, "a.txt");
    EXPECT_TRUE(FileUtils::readDirSorted(tmp.path(), "a?txt/x").empty());
}

// The names hold a literal * or ?, which the file system allows. The functions under test report
// such files as absent and remove refuses them, while testutil's fileExists sees that they are
// there.
TEST(FileUtilsTest, WildcardNamesNeverExist) {
    TestTempDir tmp;
    writeFile(tmp / "a*b", "data");
    writeFile(tmp / "q?", "data");
    ASSERT_TRUE(fileExists(tmp / "a*b"));
    FileInfoT info;
    EXPECT_FALSE(FileOps::getFileInfo(tmp / "a*b", info));
    EXPECT_FALSE(info.exists);
    EXPECT_FALSE(FileUtils::exists(tmp / "a*b"));
    EXPECT_FALSE(FileUtils::exists(tmp / "q?"));
    EXPECT_FALSE(FileOps::isDir(tmp.path() + "/*"));
    EXPECT_FALSE(FileUtils::remove(tmp / "a*b"));
    EXPECT_TRUE(fileExists(tmp / "a*b"));
}

TEST(FileUtilsTest, FileInfo) {
    TestTempDir tmp;
    writeFile(tmp / "f", "12345");
    FileInfoT info;
    ASSERT_TRUE(FileOps::getFileInfo(tmp / "f", info));
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, FileOps::ATTR_FILE);
    EXPECT_EQ(info.path.back(), 'f');
    EXPECT_EQ(info.path[0], '/');
    // The creation year is 1970 even for a file made a moment ago, so creationTime says nothing
    // about its age; lastWrite carries the real time.
    EXPECT_EQ(info.creationTime.date.year, 1970);
    EXPECT_GE(info.lastWrite.date.year, 2020);
    EXPECT_EQ(FileUtils::getFileSize(tmp / "f"), 5u);
    // A missing file gives size 0 and no other sign, so existence has to be asked for separately.
    EXPECT_EQ(FileUtils::getFileSize(tmp / "missing"), 0u);
    ASSERT_TRUE(FileOps::getFileInfo(tmp.path(), info));
    EXPECT_EQ(info.attributes, FileOps::ATTR_DIRECTORY);
    EXPECT_TRUE(FileOps::isDir(tmp.path()));
    EXPECT_FALSE(FileOps::isDir(tmp / "f"));
    // info still holds the directory's data here; a failed lookup nevertheless replaces path with
    // the name asked for.
    EXPECT_FALSE(FileOps::getFileInfo(tmp / "missing", info));
    EXPECT_EQ(info.path, tmp / "missing");
}

TEST(FileUtilsTest, RenameRespectsOverwrite) {
    TestTempDir tmp;
    writeFile(tmp / "from", "new");
    writeFile(tmp / "to", "old");
    EXPECT_FALSE(FileUtils::rename(tmp / "from", tmp / "to", false));
    // The refused rename leaves an error code behind, and the successful one below sets it back to
    // 0.
    EXPECT_NE(FileOps::getLastError(), 0);
    EXPECT_EQ(readFile(tmp / "from"), "new");
    EXPECT_EQ(readFile(tmp / "to"), "old");
    EXPECT_TRUE(FileUtils::rename(tmp / "from", tmp / "to", true));
    EXPECT_EQ(FileOps::getLastError(), 0);
    EXPECT_FALSE(fileExists(tmp / "from"));
    EXPECT_EQ(readFile(tmp / "to"), "new");
    // A missing source never costs the target.
    EXPECT_FALSE(FileUtils::rename(tmp / "from", tmp / "to", true));
    EXPECT_EQ(readFile(tmp / "to"), "new");
    EXPECT_TRUE(FileUtils::rename(tmp / "to", tmp / "fresh", false));
    EXPECT_EQ(readFile(tmp / "fresh"), "new");
}

TEST(FileUtilsTest, CopyIsByteExactAndCareful) {
    TestTempDir tmp;
    std::string big;
    // 7919 is odd, so 256 steps in a row give every byte value once, zero included: the run starts
    // 0, 239, 222. A copy that stopped at a null byte would show.
    for (int i = 0; i < 100000; ++i) big += static_cast<char>((i * 7919) % 256);
    writeFile(tmp / "src", big);
    writeFile(tmp / "dst", "old");
    EXPECT_FALSE(FileUtils::copy(tmp / "src", tmp / "dst", false));
    EXPECT_EQ(readFile(tmp / "dst"), "old");
    EXPECT_TRUE(FileUtils::copy(tmp / "src", tmp / "dst", true));
    EXPECT_EQ(readFile(tmp / "dst"), big);
    EXPECT_TRUE(FileUtils::copy(tmp / "src", tmp / "new", false));
    EXPECT_EQ(readFile(tmp / "new"), big);
    // Onto itself (also through another spelling of the name): refused, content kept.
    EXPECT_FALSE(FileUtils::copy(tmp / "src", tmp / "src", true));
    EXPECT_FALSE(FileUtils::copy(tmp / "src", tmp.path() + "/./src", true));
    EXPECT_EQ(readFile(tmp / "src"), big);
    EXPECT_FALSE(FileUtils::copy(tmp / "missing", tmp / "x", true));
    EXPECT_FALSE(fileExists(tmp / "x"));
    // Unlike verifyPath, copy does not create the missing directory of its target.
    EXPECT_FALSE(FileUtils::copy(tmp / "src", tmp / "nodir/x", true));
}

TEST(FileUtilsTest, RemoveAndAttributes) {
    TestTempDir tmp;
    EXPECT_FALSE(FileUtils::remove(tmp / "missing"));
    writeFile(tmp / "f", "x");
    EXPECT_TRUE(FileOps::setFileAttributes(tmp / "f", FileOps::ATTR_READONLY));
    struct stat st;
    ASSERT_EQ(::stat((tmp / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_TRUE(FileOps::setFileAttributes(tmp / "f", FileOps::ATTR_WRITABLE));
    ASSERT_EQ(::stat((tmp / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    for (unsigned short ignored : {1, 16, 32, 128, 256}) {
        EXPECT_TRUE(FileOps::setFileAttributes(tmp / "f", ignored)) << ignored;
    }
    // A sum does not pass on the strength of one accepted part: 1 is accepted above, but 65, which
    // is 64 + 1, is refused.
    for (unsigned short refused : {0, 2, 4, 1024, 65}) {
        EXPECT_FALSE(FileOps::setFileAttributes(tmp / "f", refused)) << refused;
    }
    EXPECT_FALSE(FileOps::setFileAttributes(tmp / "missing", FileOps::ATTR_READONLY));
    EXPECT_TRUE(FileUtils::remove(tmp / "f", true));
    EXPECT_FALSE(fileExists(tmp / "f"));
    EXPECT_TRUE(FileUtils::makeDir(tmp / "d"));
    // A directory that exists already makes makeDir fail, and remove takes away a directory as
    // well as a file.
    EXPECT_FALSE(FileUtils::makeDir(tmp / "d"));
    EXPECT_TRUE(FileUtils::remove(tmp / "d"));
}

}  // namespace
}  // namespace Quelto
