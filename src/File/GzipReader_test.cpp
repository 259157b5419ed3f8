#include "File/GzipReader.h"

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::inflatePrefix;
using testutil::readFile;
using testutil::TestTempDir;
using testutil::writeFile;
using testutil::writeGzip;

struct Result {
    std::string text;
    GzipReader::State state;
};

// Reads the whole file in reads of `piece` bytes.
Result readAll(const std::string& path, size_t piece = 1000) {
    GzipReader reader;
    Result r{"", GzipReader::FAILED};
    if (!reader.open(path)) return r;
    std::string chunk(piece, '\0');
    size_t got;
    while ((got = reader.read(&chunk[0], piece)) > 0) r.text.append(chunk, 0, got);
    r.state = reader.state();
    return r;
}

std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += "line " + std::to_string(i * 7919) + "\n";
    return text;
}

class GzipReaderTest : public testing::Test {
  protected:
    std::string packed(const std::string& text) {
        writeGzip(tmp / "packed.gz", text);
        return readFile(tmp / "packed.gz");
    }
    TestTempDir tmp;
};

// Members back to back read as one stream; after a complete member, bytes that are no member
// (or one last byte) are ignored; content without the magic number comes out as it is.
TEST_F(GzipReaderTest, CompleteFilesAndPlainContent) {
    const std::string a = numbered(0, 3000), b = numbered(3000, 3100);
    const std::string first = packed(a), second = packed(b), empty = packed("");
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"one member", first, a},
        {"three members", first + empty + second, a + b},
        {"trailing junk", first + second + "not gzip", a + b},
        {"one trailing byte", first + "\x1f", a},
        {"plain text", "plain\ntext", "plain\ntext"},
        {"one byte", "\x1f", "\x1f"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp / "in.gz", c.bytes);
        for (size_t piece : {size_t(1), size_t(4096), size_t(1) << 20}) {
            Result r = readAll(tmp / "in.gz", piece);
            EXPECT_EQ(r.state, GzipReader::END) << piece;
            EXPECT_TRUE(r.text == c.text) << piece;
        }
    }
    GzipReader missing;
    EXPECT_FALSE(missing.open(tmp / "missing.gz"));
}

// The inflate state of a reader comes from the heap: what an earlier state in that memory left
// there (here a small window size, which a reset of the state keeps) must not reach the
// decoding.
TEST_F(GzipReaderTest, MemoryLeftOnTheHeapDoesNotMatter) {
    const std::string text = numbered(0, 3000);
    writeFile(tmp / "in.gz", packed(text));
    for (int round = 0; round < 3; ++round) {
        inflate_state* dirty = new inflate_state;
        isal_inflate_init(dirty);
        dirty->hist_bits = 8;
        isal_inflate_reset(dirty);
        delete dirty;
        Result r = readAll(tmp / "in.gz", 4096);
        EXPECT_EQ(r.state, GzipReader::END);
        EXPECT_TRUE(r.text == text);
    }
}

// A file cut anywhere gives back exactly what zlib's inflate decodes from it, then ends as
// damaged; a cut at a member boundary is a complete file.
TEST_F(GzipReaderTest, CutFilesGiveEveryDecodableByte) {
    const std::string first = packed(numbered(0, 4000));
    const std::string both = first + packed(numbered(4000, 4200));
    std::vector<size_t> cuts;
    // From two bytes on: one byte is no gzip file but plain content.
    for (size_t cut = 2; cut < both.size(); cut += 61) cuts.push_back(cut);
    for (size_t d = 0; d < 40; ++d) {
        cuts.push_back(d + 2);
        cuts.push_back(both.size() - 1 - d);
        if (d < 4) cuts.push_back(first.size() - 2 + d);
    }
    for (size_t cut : cuts) {
        writeFile(tmp / "cut.gz", both.substr(0, cut));
        Result r = readAll(tmp / "cut.gz", 4096);
        const std::string readable = inflatePrefix(both.substr(0, cut));
        ASSERT_TRUE(r.text == readable)
            << "cut at " << cut << ": " << r.text.size() << " of " << readable.size() << " bytes";
        const bool boundary = cut == first.size() || cut == first.size() + 1;
        EXPECT_EQ(r.state, boundary ? GzipReader::END : GzipReader::DAMAGED) << cut;
    }
}

// Corrupt data ends as damaged without the bytes decoded by the read that found it.
TEST_F(GzipReaderTest, CorruptDataIsDamaged) {
    const std::string text = numbered(0, 2000);
    const std::string good = packed(text);
    std::string flipped = good, badCrc = good, badLength = good, badMethod = good;
    flipped[good.size() / 2] ^= 0x55;
    badCrc[good.size() - 6] ^= 0x01;
    badLength[good.size() - 2] ^= 0x01;
    badMethod[2] = 7;
    for (const std::string& bytes : {flipped, badCrc, badLength, badMethod, good + "\x1f\x8bxx"}) {
        writeFile(tmp / "bad.gz", bytes);
        Result r = readAll(tmp / "bad.gz", 1 << 20);
        EXPECT_EQ(r.state, GzipReader::DAMAGED);
        // One read covers the whole member: nothing of it comes out.
        if (bytes.size() == good.size()) {
            EXPECT_EQ(r.text, "");
        }
    }
}

}  // namespace
}  // namespace Quelto
