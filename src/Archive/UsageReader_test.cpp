/*
 * Feeds hand-written records to a UsageReader and compares the listener calls, outcomes and key
 * counts with the expected ones. Recorder turns each call into a line of text, so a whole sequence
 * can be compared at once, order included. rec() builds well-formed records, while damaged ones
 * are spelled out in full. The table of cases covers the interval rules, and the last test covers
 * the growth of the key table.
 */
#include "Archive/UsageReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace Quelto {
namespace {

// Records every call as text: "use user/feature start-end used/queued", "feature ...".
struct Recorder : UsageReader::Listener {
    // Set after construction, because the reader needs its listener first and the listener needs
    // the reader to look up keys. It must be set before the first record is added.
    UsageReader* reader = nullptr;
    std::vector<std::string> calls;
    void onUse(uint32_t key, int64_t start, int64_t end, int64_t used, int64_t queued) override {
        const UsageReader::Key& k = reader->key(key);
        std::ostringstream s;
        s << "use " << k.user << "@" << k.host << "/" << k.feature << " " << start << "-" << end
          << " " << used << "/" << queued;
        calls.push_back(s.str());
    }
    void onFeature(std::string_view, std::string_view, std::string_view feature, int64_t time,
                   int64_t issued) override {
        std::ostringstream s;
        s << "feature " << feature << " " << time << " " << issued;
        calls.push_back(s.str());
    }
    void onZeroUses(uint32_t key, int64_t time, int64_t count) override {
        std::ostringstream s;
        s << "zero " << reader->key(key).user << " " << time << " " << count;
        calls.push_back(s.str());
    }
};

// An empty user makes a feature record: it then carries 25 in the issued field and no host. With a
// user, the issued field stays empty and the host is "h". Record number, product and vendor are
// fixed.
std::string rec(int64_t t, const std::string& user, int used, int code = 2,
                const std::string& feature = "f", int queued = 0, int zero = 0) {
    std::ostringstream s;
    s << t << ";1;p;v;" << feature << ";1.0;" << (user.empty() ? "25" : "") << ";" << user << ";"
      << (user.empty() ? "" : "h") << ";" << used << ";" << queued << ";" << zero << ";" << code;
    return s.str();
}

// `calls` lists the expected texts in the order of reporting, which is when an interval ends and
// not when it starts.
struct Case {
    const char* name;
    std::vector<std::string> lines;
    int64_t end;
    std::vector<std::string> calls;
};

// In the back-dated case the record at 400 comes after the one at 500 and is dropped with its 7
// licences, so 3 licences run from 500 to 600. In the damaged case the lines fail on a letter, on
// twelve or fourteen fields and on an eleven-digit time, and the good record at 150 still closes
// the interval opened at 100.
TEST(UsageReaderTest, RecordsBecomeIntervals) {
    const Case cases[] = {
        {"the documented example: a state lasts until the key's next record",
         {"1041897600;1;alfcad;alfd;alf_design;2024.1;25;;;0;0;0;2",
          "1041897600;2;alfcad;alfd;alf_viewer;2024.1;25;miafoss;ws-miafoss;1;0;0;2",
          "1041898407;3;alfcad;alfd;alf_design;2024.1;25;toraeng;ws-toraeng;1;0;0;2",
          "1041898936;4;alfcad;alfd;alf_design;2024.1;25;toraeng;ws-toraeng;0;0;0;2",
          "1041901200;5;alfcad;alfd;alf_viewer;2024.1;25;miafoss;ws-miafoss;0;0;0;2"},
         1041984000,
         {"feature alf_design 1041897600 25",
          "use toraeng@ws-toraeng/alf_design 1041898407-1041898936 1/0",
          "use miafoss@ws-miafoss/alf_viewer 1041897600-1041901200 1/0"}},
        {"repeated counts split nothing away; the last state lasts until the end",
         {rec(100, "u", 2), rec(200, "u", 2), rec(300, "u", 1)},
         1000,
         {"use u@h/f 100-200 2/0", "use u@h/f 200-300 2/0", "use u@h/f 300-1000 1/0"}},
        {"a back-dated record is skipped, the later state goes on",
         {rec(100, "u", 1), rec(500, "u", 3), rec(400, "u", 7), rec(600, "u", 0)},
         1000,
         {"use u@h/f 100-500 1/0", "use u@h/f 500-600 3/0"}},
        {"same second: the last record wins, a zero-second use gives nothing",
         {rec(100, "u", 1), rec(100, "u", 0), rec(200, "w", 0), rec(200, "w", 4)},
         300,
         {"use w@h/f 200-300 4/0"}},
        {"records without use: end of log, zero counts, unknown codes, feature records",
         {rec(99, "", 0, 8), rec(100, "u", 0, 9, "f", 0, 3), rec(100, "u", 5, 7),
          rec(100, "", 0, 2)},
         300,
         {"zero u 100 3", "feature f 100 25"}},
        {"queued time is read like used time; a state from the end on gives nothing",
         {rec(100, "u", 0, 2, "f", 2), rec(150, "u", 0), rec(400, "x", 1)},
         300,
         {"use u@h/f 100-150 0/2"}},
        {"damaged lines change nothing",
         {rec(100, "u", 1), "100;1;p;v;f;1.0;;u;h;x;0;0;2", "100;1;p;v;f;1.0;;u;h;1;0;0",
          "100;1;p;v;f;1.0;;u;h;1;0;0;2;extra", "99999999999;1;p;v;f;1.0;;u;h;1;0;0;2",
          "150;1;p;v;f;1.0;;u;h;0;0;0;2", "", "binary\x01\xff"},
         200,
         {"use u@h/f 100-150 1/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, since keys and states carry over from one record to the
        // next.
        Recorder r;
        UsageReader reader(r);
        r.reader = &reader;
        for (const std::string& l : c.lines) reader.add(l);
        reader.finish(c.end);
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(UsageReaderTest, OutcomesAreCounted) {
    Recorder r;
    UsageReader reader(r);
    r.reader = &reader;
    EXPECT_EQ(reader.add(rec(100, "u", 1)), UsageReader::USE);
    EXPECT_EQ(reader.add(rec(50, "u", 1)), UsageReader::BACK_DATED);
    // A feature record has no use key, so its time of 50 is not compared with the key's latest
    // time of 100.
    EXPECT_EQ(reader.add(rec(50, "", 0)), UsageReader::FEATURE);
    EXPECT_EQ(reader.add(rec(50, "u", 0, 8)), UsageReader::NO_USE);
    EXPECT_EQ(reader.add("1;2;3"), UsageReader::DAMAGED);
    EXPECT_EQ(reader.add("1;1;;v;f;1;;u;h;1;0;0;2"), UsageReader::DAMAGED);  // no product
    EXPECT_EQ(reader.add(rec(200, "u", 0), "p"), UsageReader::USE);
    EXPECT_EQ(reader.add(rec(300, "u", 0), "q"), UsageReader::FOREIGN);
    EXPECT_EQ(reader.count(UsageReader::DAMAGED), 2u);
    EXPECT_EQ(reader.count(UsageReader::USE), 2u);
    EXPECT_EQ(reader.count(UsageReader::FOREIGN), 1u);
    // Feature, code 8, damaged and foreign records create no key, and the three records that reach
    // the key table share one.
    EXPECT_EQ(reader.keyCount(), 1u);
}

TEST(UsageReaderTest, ManyKeysKeepTheirOwnStates) {
    Recorder r;
    UsageReader reader(r);
    r.reader = &reader;
    // Enough keys to take the table through 64, 256, 1024, 4096 and 16384 slots, so each key must
    // be found again after several moves.
    const int keys = 5000;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < keys; ++k)
            reader.add(rec(100 + round * 100, "u" + std::to_string(k), round == 0 ? k % 7 + 1 : 0));
    EXPECT_EQ(reader.keyCount(), std::size_t(keys));
    // There is no finish() here: the second round sets each key to 0 licences, which ends its
    // state and gives one call per key.
    ASSERT_EQ(r.calls.size(), std::size_t(keys));
    // Calls come in the order of the second round, so index 4321 is user u4321; 4321 % 7 is 2,
    // plus 1 gives 3 licences.
    EXPECT_EQ(r.calls[4321], "use u4321@h/f 100-200 3/0");
}

}  // namespace
}  // namespace Quelto
