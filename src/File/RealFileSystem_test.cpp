// The file system over the disk: listing, plain and gzip lines, replacing and appending,
// abandoning, a removed read-only file, and the lock that one holder at a time gets.
#include "File/RealFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Exception/FileException.h"
#include "File/TestTempDir.h"

using Quelto::FileSystem;
using Quelto::RealFileSystem;
namespace tu = Quelto::testutil;

namespace {

std::vector<std::string> allLines(Quelto::InputFile& in) {
    std::vector<std::string> lines;
    std::string line;
    while (in.readLine(line)) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(RealFileSystem, ListsAndReadsPlainAndGzipFiles) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    ASSERT_TRUE(fs.makeDirectories(dir / "day/"));
    tu::writeFile(dir / "day/LMSTAT-b.in", "one\ntwo\n");
    tu::writeGzip(dir / "day/LMSTAT-a.in.gz", "three\nfour");
    tu::writeFile(dir / "day/other", "x");
    EXPECT_EQ(fs.list(dir / "day/", "LMSTAT-*.in*"),
              (std::vector<std::string>{"LMSTAT-a.in.gz", "LMSTAT-b.in"}));
    EXPECT_TRUE(fs.list(dir / "missing/", "*").empty());
    EXPECT_FALSE(fs.unreadable(dir / "missing/"));
    EXPECT_FALSE(fs.unreadable(dir / "day/"));
    EXPECT_TRUE(fs.unreadable(dir / "day/other"));

    EXPECT_EQ(allLines(*fs.openInput(dir / "day/LMSTAT-b.in")),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(allLines(*fs.openInput(dir / "day/LMSTAT-a.in.gz")),
              (std::vector<std::string>{"three", "four"}));
    EXPECT_THROW(fs.openInput(dir / "day/none.in"), Quelto::FileException);

    // A directory is listed like a file, and refused when it is opened.
    ASSERT_TRUE(fs.makeDirectories(dir / "day/LMSTAT-c.in/"));
    EXPECT_EQ(fs.list(dir / "day/", "LMSTAT-*.in*"),
              (std::vector<std::string>{"LMSTAT-a.in.gz", "LMSTAT-b.in", "LMSTAT-c.in"}));
    EXPECT_ANY_THROW(fs.openInput(dir / "day/LMSTAT-c.in"));
}

TEST(RealFileSystem, WritesReplaceAppendAndAbandon) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    const std::string plain = dir / "out/new/a.in";
    auto out = fs.openOutput(plain, FileSystem::REPLACE);  // the directories are made
    out->writeLine("first");
    out->commit();
    out = fs.openOutput(plain, FileSystem::APPEND);
    EXPECT_TRUE(out->write("second\n"));
    out->commit();
    EXPECT_EQ(tu::readFile(plain), "first\nsecond\n");

    const std::string packed = dir / "out/a.in.gz";
    out = fs.openOutput(packed, FileSystem::REPLACE);
    out->writeLine("zipped");
    out->commit();
    EXPECT_EQ(tu::readGzip(packed), "zipped\n");
    out = fs.openOutput(packed, FileSystem::APPEND);
    out->writeLine("more");
    out->abandon();
    EXPECT_FALSE(tu::fileExists(packed));

    // A scratch file replaces like REPLACE and reaches its name only on commit.
    const std::string scratch = dir / "tmp/work.tmp";
    out = fs.openOutput(scratch, FileSystem::SCRATCH);
    out->writeLine("one");
    EXPECT_FALSE(tu::fileExists(scratch));
    out->commit();
    out = fs.openOutput(scratch, FileSystem::SCRATCH);
    out->writeLine("two");
    out->commit();
    EXPECT_EQ(tu::readFile(scratch), "two\n");
    out = fs.openOutput(scratch, FileSystem::SCRATCH);
    out->abandon();
    EXPECT_FALSE(tu::fileExists(scratch));

    ASSERT_EQ(chmod(plain.c_str(), 0444), 0);
    EXPECT_TRUE(fs.remove(plain));
    EXPECT_FALSE(tu::fileExists(plain));
    EXPECT_FALSE(fs.remove(plain));
}

TEST(RealFileSystem, OneHolderPerLockFile) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    const std::string path = dir / "run.lock";
    bool busy = true;
    std::string why;
    auto first = fs.lock(path, busy, why);
    ASSERT_TRUE(first != nullptr) << why;
    EXPECT_FALSE(busy);
    // flock locks belong to the open file: a second opening is refused while it is held.
    EXPECT_TRUE(fs.lock(path, busy, why) == nullptr);
    EXPECT_TRUE(busy);
    first.reset();
    EXPECT_FALSE(tu::fileExists(path));  // the holder removes the file
    auto again = fs.lock(path, busy, why);
    EXPECT_TRUE(again != nullptr);
    EXPECT_TRUE(fs.lock(dir / "missing/run.lock", busy, why) == nullptr);
    EXPECT_FALSE(busy);
    EXPECT_NE(why.find("Cannot open the run lock"), std::string::npos) << why;
}

// Shared holders hold together and keep out an exclusive one (and the other way round); the
// file stays while a shared holder lets go, so a later exclusive holder locks the same file.
TEST(RealFileSystem, SharedHoldersExcludeAnExclusiveOne) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    const std::string path = dir / "run.lock";
    bool busy = false;
    std::string why;
    auto one = fs.lockShared(path, busy, why);
    auto two = fs.lockShared(path, busy, why);
    ASSERT_TRUE(one != nullptr && two != nullptr) << why;
    EXPECT_TRUE(fs.lock(path, busy, why) == nullptr);
    EXPECT_TRUE(busy);
    one.reset();
    EXPECT_TRUE(tu::fileExists(path));
    EXPECT_TRUE(fs.lock(path, busy, why) == nullptr);
    two.reset();
    auto sole = fs.lock(path, busy, why);
    ASSERT_TRUE(sole != nullptr) << why;
    EXPECT_TRUE(fs.lockShared(path, busy, why) == nullptr);
    EXPECT_TRUE(busy);
    sole.reset();
    EXPECT_TRUE(fs.lockShared(path, busy, why) != nullptr);
}

// Until commit the final name keeps what it held before (a run killed while writing leaves
// it whole); a leftover temporary file of a killed writer is replaced; an extension of a
// gzip file reads back whole.
TEST(RealFileSystem, OutputReachesItsNameOnlyWhenCommitted) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    const std::string gz = dir / "day/EVENTS-a.in.gz";
    {
        auto out = fs.openOutput(gz, FileSystem::REPLACE);
        out->writeLine("first");
        out->commit();
    }
    tu::writeFile(RealFileSystem::temporaryName(gz), "cut remains of a killed writer");
    const std::string before = tu::readFile(gz);
    auto replacing = fs.openOutput(gz, FileSystem::REPLACE);
    replacing->writeLine("other");
    EXPECT_EQ(tu::readFile(gz), before);
    auto out = fs.openOutput(dir / "day/EVENTS-b.in.gz", FileSystem::APPEND);
    out->writeLine("b");
    EXPECT_FALSE(tu::fileExists(dir / "day/EVENTS-b.in.gz"));
    out->commit();
    EXPECT_EQ(tu::readGzip(dir / "day/EVENTS-b.in.gz"), "b\n");
    replacing.reset();  // an output dropped without commit or abandon commits quietly
    EXPECT_EQ(tu::readGzip(gz), "other\n");
    tu::writeFile(gz, before);
    out = fs.openOutput(gz, FileSystem::APPEND);
    out->writeLine("second");
    EXPECT_EQ(tu::readFile(gz), before);
    out->commit();
    bool ok = false;
    EXPECT_EQ(tu::readGzip(gz, &ok), "first\nsecond\n");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(tu::fileExists(RealFileSystem::temporaryName(gz)));
    EXPECT_EQ(fs.list(dir / "day/", "EVENTS-*"),
              (std::vector<std::string>{"EVENTS-a.in.gz", "EVENTS-b.in.gz"}));
}

// An extension done again for the same purpose takes the place of the first one, whether the
// first reached the file or was cut off after its record was written; another purpose, a
// file rewritten meanwhile, or a REPLACE make the next extension keep the whole file.
TEST(RealFileSystem, ExtensionDoneAgainReplacesItself) {
    for (bool gzip : {true, false}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        tu::TestTempDir dir;
        RealFileSystem fs;
        const std::string name = dir / (gzip ? "day/EVENTS-a.in.gz" : "day/EVENTS-a.in");
        const std::string record = RealFileSystem::extensionRecordName(name);
        auto text = [&] { return gzip ? tu::readGzip(name) : tu::readFile(name); };
        auto extend = [&](const std::string& purpose, const std::string& line) {
            auto out = fs.openExtension(name, purpose);
            out->writeLine(line);
            out->commit();
        };
        auto out = fs.openOutput(name, FileSystem::REPLACE);
        out->writeLine("night 1");
        out->commit();
        const std::string original = tu::readFile(name);

        extend("p2", "block 2");
        const std::string extended = tu::readFile(name);
        EXPECT_EQ(text(), "night 1\nblock 2\n");
        // The old bytes stay as they were; the block follows them.
        EXPECT_EQ(extended.compare(0, original.size(), original), 0);
        EXPECT_TRUE(tu::fileExists(record));
        extend("p2", "block 2");
        EXPECT_EQ(tu::readFile(name), extended);
        // Killed after the record was written but before the file was replaced.
        tu::writeFile(name, original);
        extend("p2", "block 2");
        EXPECT_EQ(tu::readFile(name), extended);

        extend("p3", "block 3");
        EXPECT_EQ(text(), "night 1\nblock 2\nblock 3\n");
        // The record now speaks for p3: p2 done once more is added.
        extend("p2", "block 2");
        EXPECT_EQ(text(), "night 1\nblock 2\nblock 3\nblock 2\n");

        // Rewritten behind the record's back: the prefix no longer matches.
        if (gzip)
            tu::writeGzip(name, "other night\nmore\n");
        else
            tu::writeFile(name, "other night\nmore\n");
        extend("p2", "block 2");
        EXPECT_EQ(text(), "other night\nmore\nblock 2\n");

        // A committed REPLACE drops the record.
        out = fs.openOutput(name, FileSystem::REPLACE);
        out->writeLine("night 1");
        EXPECT_TRUE(tu::fileExists(record));
        out->commit();
        EXPECT_FALSE(tu::fileExists(record));
        extend("p2", "block 2");
        EXPECT_EQ(tu::readFile(name), extended);

        // A file that is not there yet is extended from nothing, and so again.
        const std::string fresh = dir / (gzip ? "day/EVENTS-b.in.gz" : "day/EVENTS-b.in");
        for (int i = 0; i < 2; ++i) {
            auto more = fs.openExtension(fresh, "p2");
            more->writeLine("only");
            more->commit();
            EXPECT_EQ(gzip ? tu::readGzip(fresh) : tu::readFile(fresh), "only\n");
        }
        EXPECT_EQ(fs.list(dir / "day/", ".nesk-partial.*"), std::vector<std::string>());
    }
}

// A gzip file that does not read to its end takes no member after the damage, where no
// reader would ever find it: the extension is refused and the file stays as it was.
TEST(RealFileSystem, DamagedGzipIsNotExtended) {
    tu::TestTempDir dir;
    RealFileSystem fs;
    const std::string name = dir / "day/EVENTS-a.in.gz";
    ASSERT_TRUE(fs.makeDirectories(dir / "day/"));
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "record " + std::to_string(i) + "\n";
    tu::writeGzip(name, text);
    const std::string packed = tu::readFile(name);
    const std::string cut = packed.substr(0, packed.size() / 2);
    tu::writeFile(name, cut);
    EXPECT_THROW(fs.openExtension(name, "p"), Quelto::FileException);
    EXPECT_THROW(fs.openOutput(name, FileSystem::APPEND), Quelto::FileException);
    EXPECT_EQ(tu::readFile(name), cut);
    EXPECT_EQ(fs.list(dir / "day/", ".nesk-*"), std::vector<std::string>());
}
