// Record batches: lines come back per target in the order added, across full batches
// formatted on the second thread, the partial batch of a flush, and a discard.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/RecordBatcher.h"

namespace {

Quelto::Event numbered(int32_t time) {
    Quelto::Event e;
    e.time = time;
    e.type = Quelto::CHANGE;
    e.user = "u" + std::to_string(time % 7);
    return e;
}

// Appends the chunks waiting in the batcher to the per-target texts; counts records.
size_t collect(Quelto::RecordBatcher& batcher, std::map<uint32_t, std::string>& texts) {
    std::vector<Quelto::RecordBatcher::Chunk> chunks;
    batcher.take(chunks);
    size_t records = 0;
    for (const Quelto::RecordBatcher::Chunk& c : chunks) {
        texts[c.target] += c.text;
        records += c.records;
        EXPECT_EQ(static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '\n')),
                  c.records);
    }
    return records;
}

TEST(RecordBatcher, LinesComeBackInOrderPerTarget) {
    for (size_t batch : {1u, 3u, 7u, 1000u}) {
        Quelto::RecordBatcher batcher(batch);
        std::map<uint32_t, std::string> texts, expected;
        size_t records = 0;
        // Targets in runs and interleaved, across many batch boundaries.
        // Every fifth event comes with its user and host as texts (some to escape); its
        // line is that of the event holding those names.
        for (int32_t i = 0; i < 500; ++i) {
            const uint32_t target = i < 100 ? 0u : static_cast<uint32_t>(i % 3);
            Quelto::Event e = numbered(i);
            if (i % 5 == 0) {
                const std::string user = i % 2 ? "a;b\\c" : "user" + std::to_string(i);
                const std::string host = i % 3 ? "" : "ws-" + std::to_string(i) + ".example";
                const Quelto::Event unnamed = e;
                e.user = user;
                e.host = host;
                expected[target] += e.toRecord() + "\n";
                if (batcher.add(target, unnamed, user, host)) records += collect(batcher, texts);
                continue;
            }
            expected[target] += e.toRecord() + "\n";
            if (batcher.add(target, e)) records += collect(batcher, texts);
        }
        batcher.flush();
        records += collect(batcher, texts);
        EXPECT_EQ(records, 500u) << batch;
        EXPECT_EQ(texts, expected) << batch;
    }
}

TEST(RecordBatcher, DiscardDropsPendingAndTheBatcherGoesOn) {
    Quelto::RecordBatcher batcher(4);
    std::map<uint32_t, std::string> texts;
    for (int32_t i = 0; i < 10; ++i) batcher.add(0, numbered(i));  // two batches handed over
    batcher.discard();
    batcher.flush();
    EXPECT_EQ(collect(batcher, texts), 0u);
    batcher.add(1, numbered(42));
    batcher.flush();
    EXPECT_EQ(collect(batcher, texts), 1u);
    EXPECT_EQ(texts[1], numbered(42).toRecord() + "\n");
}

}  // namespace
