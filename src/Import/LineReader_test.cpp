/*
 * Each test writes a small plain or gzip file into a temporary directory, reads it through
 * LineReader and compares lines, offsets and result codes with values worked out by hand. Most
 * reads go through readAll, which opens the file, optionally seeks and then calls next until END
 * or ERROR, so a test can check both what was given and in which order the other results came.
 * Tests that look at the state of the reader itself, such as offset after an unfinished line or a
 * refused seek, drive a LineReader directly.
 */
#include "Import/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

struct Read {
    std::vector<std::string> lines;
    std::vector<uint64_t> offsets;
    std::vector<LineReader::Result> ends;  // every result that is not LINE, in order
};

// The seek comes after open and before the first next, as the reader demands. With `from` at 0 no
// seek is made, which is why the same helper can read gzip files.
Read readAll(const std::string& path, uint64_t from = 0) {
    Read r;
    LineReader reader;
    std::string why, line;
    EXPECT_TRUE(reader.open(path, why)) << why;
    if (from) {
        EXPECT_TRUE(reader.seek(from, why)) << why;
    }
    for (;;) {
        LineReader::Result res = reader.next(line);
        if (res == LineReader::LINE) {
            r.lines.push_back(line);
            r.offsets.push_back(reader.lineOffset());
            continue;
        }
        // LONG_LINE and UNTERMINATED are recorded and reading goes on. END and ERROR repeat on
        // every later call, so the loop has to stop at them; the last entry of `ends` therefore
        // tells how the input ended.
        r.ends.push_back(res);
        if (res == LineReader::END || res == LineReader::ERROR) break;
    }
    return r;
}

TEST(LineReaderTest, PlainAndGzipGiveTheSameBytesAndOffsets) {
    TestTempDir dir;
    // The "a\0b" piece is built with an explicit length of 3, since a plain literal would stop at
    // the NUL.
    const std::string text = std::string("10:00:00 (d) OUT: f j\xC3\xB6rg b@h\r\n") +
                             std::string("a\0b", 3) + "\n\n12:00:00 (d) last\n";
    testutil::writeFile(dir / "plain", text);
    testutil::writeGzip(dir / "packed.gz", text);
    Read plain = readAll(dir / "plain"), packed = readAll(dir / "packed.gz");
    std::vector<std::string> expected = {"10:00:00 (d) OUT: f j\xC3\xB6rg b@h\r",
                                         std::string("a\0b", 3), "", "12:00:00 (d) last"};
    EXPECT_EQ(plain.lines, expected);
    EXPECT_EQ(packed.lines, expected);
    EXPECT_EQ(plain.offsets, (std::vector<uint64_t>{0, 31, 35, 36}));
    EXPECT_EQ(packed.offsets, plain.offsets);
    EXPECT_EQ(plain.ends, (std::vector<LineReader::Result>{LineReader::END}));
    // Reading from an offset gives the rest.
    EXPECT_EQ(readAll(dir / "plain", 35).lines,
              (std::vector<std::string>{"", "12:00:00 (d) last"}));
}

TEST(LineReaderTest, ConcatenatedGzipMembersAreOneStream) {
    TestTempDir dir;
    // The first member ends in the middle of a line, so "two" comes out whole if the unfinished
    // "tw" is kept while the next member is inflated.
    testutil::writeGzip(dir / "a.gz", "one\ntw");
    testutil::writeGzip(dir / "b.gz", "o\nthree\n");
    testutil::writeFile(dir / "ab.gz",
                        testutil::readFile(dir / "a.gz") + testutil::readFile(dir / "b.gz"));
    EXPECT_EQ(readAll(dir / "ab.gz").lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(LineReaderTest, CutOrDamagedGzipIsAnErrorAfterTheLinesBeforeIt) {
    TestTempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "10:00:00 (d) OUT: feature" + std::to_string(i) + " u@h\n";
    testutil::writeGzip(dir / "whole.gz", text);
    std::string packed = testutil::readFile(dir / "whole.gz");
    testutil::writeFile(dir / "cut.gz", packed.substr(0, packed.size() / 2));
    Read cut = readAll(dir / "cut.gz");
    // Half of the compressed bytes must yield some lines but not all 20000, which shows that lines
    // inflated before the cut are delivered ahead of the error.
    EXPECT_GT(cut.lines.size(), 100u);
    EXPECT_LT(cut.lines.size(), 20000u);
    EXPECT_EQ(cut.lines.front(), "10:00:00 (d) OUT: feature0 u@h");
    ASSERT_FALSE(cut.ends.empty());
    EXPECT_EQ(cut.ends.back(), LineReader::ERROR);

    std::string damaged = packed;
    // XOR with a nonzero value changes every one of these 100 bytes, so the stream either fails to
    // inflate or misses its checksum.
    for (size_t i = 100; i < 200; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    testutil::writeFile(dir / "damaged.gz", damaged);
    EXPECT_EQ(readAll(dir / "damaged.gz").ends.back(), LineReader::ERROR);
}

TEST(LineReaderTest, UnfinishedLastLineAndOverlongLinesAreReportedNotGiven) {
    TestTempDir dir;
    testutil::writeFile(dir / "f",
                        "a\n" + std::string(LineReader::MaxLine + 10, 'x') + "\nb\nparti");
    Read r = readAll(dir / "f");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.ends, (std::vector<LineReader::Result>{LineReader::LONG_LINE,
                                                       LineReader::UNTERMINATED, LineReader::END}));
    LineReader reader;
    std::string why, line;
    ASSERT_TRUE(reader.open(dir / "f", why));
    while (reader.next(line) != LineReader::UNTERMINATED) {
    }
    // "a" and its line feed make 2 bytes, the long line MaxLine + 10 plus its line feed, and "b"
    // with its line feed 2 more.
    EXPECT_EQ(reader.offset(),
              2u + LineReader::MaxLine + 11 + 2);  // the unfinished line not counted
}

TEST(LineReaderTest, MissingFileAndSeekInGzipAreRefused) {
    TestTempDir dir;
    LineReader missing;
    std::string why;
    EXPECT_FALSE(missing.open(dir / "nothing", why));
    EXPECT_NE(why.find("cannot open"), std::string::npos);
    testutil::writeGzip(dir / "z.gz", "a\n");
    LineReader z;
    ASSERT_TRUE(z.open(dir / "z.gz", why));
    EXPECT_FALSE(z.seek(1, why));
}

}  // namespace
}  // namespace Quelto
