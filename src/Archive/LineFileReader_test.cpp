/*
 * Checks that LineFileReader hands over the same lines from plain and gzip input, keeps the lines
 * read before damage, and drops lines above its limit. Each test writes its input files to a
 * temporary directory, and readAll() collects the callback's lines together with the success flag.
 * manyLines() numbers its lines, so a missing, doubled or shifted line shows up in a comparison.
 */
#include "Archive/LineFileReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

// The callback gets views, so each line is copied into a string that can outlive the read() call.
std::vector<std::string> readAll(LineFileReader& r, const std::string& path, bool* ok) {
    std::vector<std::string> lines;
    *ok = r.read(path, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

std::string manyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + ";x;y\n";
    return s;
}

TEST(LineFileReaderTest, GzipMembersAndPlainFilesGiveTheSameLines) {
    TestTempDir dir;
    std::string text = manyLines(50000);  // several blocks of output
    testutil::writeFile(dir / "p.in", text + "last without line feed");
    testutil::writeGzip(dir / "a.gz", text.substr(0, 1000));
    testutil::writeGzip(dir / "b.gz", text.substr(1000) + "last without line feed");
    // Two members in one file, as appending leaves them.
    testutil::writeFile(dir / "two.in.gz",
                        testutil::readFile(dir / "a.gz") + testutil::readFile(dir / "b.gz"));
    LineFileReader r;
    bool ok1, ok2;
    auto plain = readAll(r, dir / "p.in", &ok1);
    auto gz = readAll(r, dir / "two.in.gz", &ok2);
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2) << r.error();
    ASSERT_EQ(plain.size(), 50001u);
    EXPECT_EQ(plain, gz);
    EXPECT_EQ(gz.back(), "last without line feed");
}

TEST(LineFileReaderTest, DamagedFilesGiveTheLinesBeforeTheFaultAndAnError) {
    TestTempDir dir;
    std::string text = manyLines(200000);
    testutil::writeGzip(dir / "whole.gz", text);
    std::string whole = testutil::readFile(dir / "whole.gz");
    testutil::writeFile(dir / "cut.gz", whole.substr(0, whole.size() / 2));
    std::string flipped = whole;
    flipped[flipped.size() - 6] ^= 0x55;  // inside the CRC / length trailer
    testutil::writeFile(dir / "crc.gz", flipped);
    testutil::writeFile(dir / "junk.gz", whole + "garbage");
    testutil::writeFile(dir / "notgz.gz", "plain text\n");
    testutil::writeFile(dir / "empty.gz", "");
    LineFileReader r;
    bool ok;
    auto cut = readAll(r, dir / "cut.gz", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.error(), "gzip data cut short");
    ASSERT_GT(cut.size(), 1000u);
    EXPECT_LT(cut.size(), 200000u);
    // Every line handed over must be whole: a fragment left where the data was cut would differ
    // from its numbered text.
    for (std::size_t i = 0; i < cut.size(); ++i)
        ASSERT_EQ(cut[i], "line " + std::to_string(i) + ";x;y");
    for (const char* name : {"crc.gz", "junk.gz", "notgz.gz", "empty.gz", "missing.gz"}) {
        SCOPED_TRACE(name);
        readAll(r, dir / name, &ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(r.error().empty());
    }
}

TEST(LineFileReaderTest, OverlongLinesAreCountedNotHandedOver) {
    TestTempDir dir;
    // The second overlong line ends with the file instead of a line feed and must be counted as
    // well; read() still succeeds.
    testutil::writeFile(dir / "f.in", "a\n" + std::string(300, 'x') + "\nb\n" +
                                          std::string(300, 'y'));
    LineFileReader r(100);
    bool ok;
    auto lines = readAll(r, dir / "f.in", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.overlongLines(), 2u);
}

}  // namespace
}  // namespace Quelto
