#include "File/GzipWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::readFile;
using testutil::readGzip;
using testutil::TestTempDir;

// Counts the members of a gzip file (each one a complete stream).
int members(const std::string& packed) {
    int count = 0;
    z_stream zs = {};
    inflateInit2(&zs, 16 + MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    unsigned char chunk[65536];
    while (zs.avail_in > 0) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ++count;
            inflateReset(&zs);
        } else if (rc != Z_OK) {
            count = -1;
            break;
        }
    }
    inflateEnd(&zs);
    return count;
}

// Every size around the block boundaries reads back whole through zlib, one member per
// started block (an empty file is one empty member), whatever the pieces written.
TEST(GzipWriterTest, BlocksBecomeMembersInOrder) {
    TestTempDir tmp;
    const size_t block = 1000;
    std::string text;
    for (int i = 0; text.size() < 5 * block; ++i) text += std::to_string(i * 31337) + ";";
    for (size_t size : {size_t(0), size_t(1), block - 1, block, block + 1, 3 * block + 500}) {
        for (size_t piece : {size_t(1), size_t(333), size_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << size << " in pieces of " << piece);
            GzipWriter writer(6, block);
            ASSERT_TRUE(writer.open(tmp / "out.gz"));
            for (size_t at = 0; at < size; at += piece)
                ASSERT_TRUE(writer.write(text.data() + at, std::min(piece, size - at)));
            ASSERT_TRUE(writer.finish());
            bool ok = false;
            EXPECT_EQ(readGzip(tmp / "out.gz", &ok), text.substr(0, size));
            EXPECT_TRUE(ok);
            EXPECT_EQ(members(readFile(tmp / "out.gz")),
                      size == 0 ? 1 : int((size + block - 1) / block));
        }
    }
    // Abandoning stops at once and writes nothing more.
    GzipWriter writer(6, block);
    ASSERT_TRUE(writer.open(tmp / "left.gz"));
    ASSERT_TRUE(writer.write(text.data(), 2 * block + 10));
    writer.abandon();
    EXPECT_FALSE(writer.write(text.data(), 1));
    EXPECT_FALSE(writer.finish());
    EXPECT_LE(members(readFile(tmp / "left.gz")), 2);
    EXPECT_FALSE(writer.open(tmp / "no-such-dir/x.gz"));
}

// The budget set holds from the next hand-over: with a small one, a writer at a slow level
// keeps little queued, and the file still reads back whole.
TEST(GzipWriterTest, ASmallerBudgetHoldsFewerBlocksQueued) {
    struct Restore {
        ~Restore() { GzipWriter::setQueueBudget(GzipWriter::defaultQueueBudget); }
    } restore;
    TestTempDir tmp;
    const size_t piece = 64 * 1024;
    std::string text;
    for (size_t i = 0; text.size() < 4 * 1024 * 1024; ++i) text += std::to_string(i * 104729) + ";";
    for (const size_t budget : {size_t(256) * 1024, size_t(1024) * 1024}) {
        GzipWriter::setQueueBudget(budget);
        EXPECT_EQ(GzipWriter::queueBudget(), budget);
        GzipWriter writer(9, piece);
        const std::string name = tmp / ("b" + std::to_string(budget) + ".gz");
        ASSERT_TRUE(writer.open(name));
        size_t mostQueued = 0;
        for (size_t at = 0; at < text.size(); at += piece) {
            ASSERT_TRUE(writer.write(text.data() + at, std::min(piece, text.size() - at)));
            mostQueued = std::max(mostQueued, GzipWriter::queued());
        }
        EXPECT_LE(mostQueued, budget + piece) << budget;
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(GzipWriter::queued(), 0u);
        bool ok = false;
        EXPECT_TRUE(readGzip(name, &ok) == text) << budget;
        EXPECT_TRUE(ok);
    }
}

// Writers open side by side and written in turn share the queue budget: with more than the
// budget written in all, and a level slow enough that the queues fill, the blocks waiting stay
// within it, none waits for good on another's queue, and each file reads back whole and in
// order.
TEST(GzipWriterTest, WritersSharingTheBudgetAllComplete) {
    TestTempDir tmp;
    const size_t piece = 64 * 1024;
    const size_t perWriter = GzipWriter::queueBudget() / 2;
    std::vector<std::string> texts(3);
    std::vector<std::unique_ptr<GzipWriter>> writers;
    for (size_t w = 0; w < texts.size(); ++w) {
        for (size_t i = 0; texts[w].size() < perWriter; ++i)
            texts[w] += std::to_string(w) + ":" + std::to_string(i * 7919) + "\n";
        texts[w].resize(perWriter);
        writers.push_back(std::make_unique<GzipWriter>(9, piece));
        ASSERT_TRUE(writers[w]->open(tmp / ("w" + std::to_string(w) + ".gz")));
    }
    size_t mostQueued = 0;
    for (size_t at = 0; at < perWriter; at += piece)
        for (size_t w = 0; w < writers.size(); ++w) {
            ASSERT_TRUE(writers[w]->write(texts[w].data() + at, std::min(piece, perWriter - at)));
            mostQueued = std::max(mostQueued, GzipWriter::queued());
        }
    // Over the budget only by the one block a writer with an empty queue may add.
    EXPECT_LE(mostQueued, GzipWriter::queueBudget() + writers.size() * piece);
    for (size_t w = 0; w < writers.size(); ++w) {
        ASSERT_TRUE(writers[w]->finish());
        bool ok = false;
        EXPECT_TRUE(readGzip(tmp / ("w" + std::to_string(w) + ".gz"), &ok) == texts[w]) << w;
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(GzipWriter::queued(), 0u);

    // Blocks dropped by abandon leave the budget too.
    GzipWriter left(9, piece);
    ASSERT_TRUE(left.open(tmp / "left.gz"));
    for (size_t at = 0; at + piece <= perWriter; at += piece)
        ASSERT_TRUE(left.write(texts[0].data() + at, piece));
    left.abandon();
    EXPECT_EQ(GzipWriter::queued(), 0u);
}

// A failure of the second thread fails finish, and once a write has reported it every
// later write fails too; the file is not written past the failure.
TEST(GzipWriterTest, AFailedBlockFailsLaterWritesAndFinish) {
    TestTempDir tmp;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        std::string noise;
        unsigned state = 99;
        for (int i = 0; i < 512 * 1024; ++i) {
            state = state * 1103515245u + 12345u;
            noise += static_cast<char>(state >> 24);
        }
        GzipWriter writer(6, 8192);
        if (!writer.open(tmp / "big.gz")) ::_exit(2);
        bool refused = false, wroteAfterRefusal = false;
        // More than the queues may hold: a write has to wait for the failed block at the
        // latest once the queue is full.
        const size_t blocks = 2 * GzipWriter::queueBudget() / 8192;
        for (size_t i = 0; i < blocks; ++i) {
            const bool ok = writer.write(noise.data() + (i % 64) * 8192, 8192);
            if (ok && refused) wroteAfterRefusal = true;
            if (!ok) refused = true;
        }
        bool finished = writer.finish();
        ::_exit(refused && !wroteAfterRefusal && !finished ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace Quelto
