// The readers inside a whole run: a damaged gzip input ends only that file; the good files
// around it are read whole and the run still succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "E2EFixture.h"

using e2e::E2EFixture;
using e2e::RunResult;
using ::testing::HasSubstr;

namespace {

// The dump lines of the events loaded back from the temporary store, without the label.
std::vector<std::string> loadedEvents(const std::string& log) {
    std::vector<std::string> out;
    const std::string label = "Loaded event: ";
    for (const std::string& line : e2e::lines(log)) {
        size_t p = line.find(label);
        if (p != std::string::npos) out.push_back(line.substr(p + label.size()));
    }
    return out;
}

size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Keeps the first half of a gzip file's compressed bytes.
void truncateHalf(const std::string& path) {
    std::string packed;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        packed = s.str();
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << packed.substr(0, packed.size() / 2);
}

}  // namespace

class ReadersRun : public E2EFixture {};

TEST_F(ReadersRun, TruncatedGzipInputsEndOnlyTheirFiles) {
    conf["nesk.log.debug-level"] = {"Integer", "5"};
    const std::string polls = pollerDir(2003, 1, 5), logs = logInputDir(2003, 1, 5);

    // Poller files in name order: good gzip, damaged gzip, good plain.
    writeGzip(polls + "LMSTAT-a.in.gz",
              "Type=flex\nTZ=0\nProduct=alpha\nStart=1041728400\nEnd=1041728430\n"
              "FEATURES:\nfeat:1.0:vend:10\nUSAGE:\nfeat:1.0:vend:10:1:goodA:host1:0\n@END\n");
    std::string big =
        "Type=flex\nTZ=0\nProduct=broken\nStart=1041732000\nEnd=1041732030\n"
        "FEATURES:\n";
    for (int i = 0; i < 20000; ++i)
        big += "feature" + std::to_string(i * 7919 % 100003) + ":1.0:vend:5\n";
    big += "USAGE:\n@END\n";
    writeGzip(polls + "LMSTAT-b.in.gz", big);
    truncateHalf(polls + "LMSTAT-b.in.gz");
    writeFile(polls + "LMSTAT-c.in",
              "Type=flex\nTZ=0\nProduct=gamma\nStart=1041735600\nEnd=1041735630\n"
              "FEATURES:\ngfeat:2.0:gvend:4\nUSAGE:\ngfeat:2.0:gvend:4:2:goodC:host3:0\n@END\n");

    // Debug-log slices: damaged gzip first, then a good plain one.
    std::string slice = "Type=zaldor\nTZ=0\nProduct=delta\nStart=1041724800\nDATA:\n";
    for (int i = 0; i < 3000; ++i) {
        int t = 3600 + i * 7;
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
        slice += std::string(stamp) + " (dvend) OUT: \"dfeat\" cut" + std::to_string(i) + "@h" +
                 std::to_string(i * 7919 % 100003) + "\n";
    }
    slice += "@END 1041811200\n";
    writeGzip(logs + "delta-1.in.gz", slice);
    truncateHalf(logs + "delta-1.in.gz");
    writeFile(logs + "alpha-2.in",
              "Type=zaldor\nTZ=0\nProduct=alpha\nStart=1041724800\nDATA:\n"
              "11:00:00 (vend) OUT: \"feat\" goodLog@host2\n"
              "12:00:00 (vend) IN: \"feat\" goodLog@host2\n"
              "@END 1041760800\n");

    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 0);
    // Each read error reaches standard error as one line that names its file (the cut
    // slice also leaves its product-day without a poll or a start: a warning).
    std::vector<std::string> errLines;
    for (const std::string& line : e2e::lines(r.err))
        if (line.compare(0, 14, "nesk: WARNING:") != 0) errLines.push_back(line);
    ASSERT_EQ(errLines.size(), 2u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("nesk: WARNING: (23.27.18) Product \"delta\""));
    EXPECT_THAT(errLines[0], ::testing::StartsWith("nesk: ERROR: (23.27.03) "));
    EXPECT_THAT(errLines[0], HasSubstr("LMSTAT-b.in.gz)"));
    EXPECT_THAT(errLines[1], HasSubstr("delta-1.in.gz)"));
    EXPECT_THAT(processingLog(), HasSubstr("Completed!"));

    const std::string log = neskLog();
    // One read error for each damaged file, naming it; none for the good files.
    size_t errors = 0;
    std::string errorHeads;  // the first line of each error: a search for errors shows the file
    for (const std::string& line : e2e::lines(log))
        if (line.find("(23.27.03)") != std::string::npos) {
            ++errors;
            errorHeads += line + "\n";
        }
    EXPECT_THAT(errorHeads, HasSubstr("/LMSTAT-b.in.gz\": ")) << errorHeads;
    EXPECT_THAT(errorHeads, HasSubstr("/delta-1.in.gz\": ")) << errorHeads;
    EXPECT_THAT(log, HasSubstr("LMSTAT-b.in.gz)"));
    EXPECT_THAT(log, HasSubstr("delta-1.in.gz)"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("LMSTAT-a.in.gz)")));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("alpha-2.in)")));
    EXPECT_EQ(errors, 2u);

    // Every event of the good files reached the store.
    std::vector<std::string> loaded = loadedEvents(log);
    EXPECT_EQ(countContaining(loaded, "goodA:host1:1:0:0:SRC_POLL"), 1u);
    EXPECT_EQ(countContaining(loaded, "goodC:host3:2:0:0:SRC_POLL"), 1u);
    EXPECT_EQ(countContaining(loaded, "gfeat:2.0:4:::0:0:0:SRC_POLL"), 1u);
    EXPECT_EQ(countContaining(loaded, "goodLog:host2:1:0:0:SRC_ZDR"), 1u);
    EXPECT_EQ(countContaining(loaded, "goodLog:host2:-1:0:0:SRC_ZDR"), 1u);
    EXPECT_EQ(countContaining(loaded, "POLLSTART"), 3u);
    EXPECT_EQ(countContaining(loaded, "POLLEND"), 3u);
    // The good slice's end marker; the damaged slice has none.
    EXPECT_EQ(countContaining(loaded, "ZDREND"), 1u);
    // The damaged files gave what they held before the damage.
    size_t cutPolls = countContaining(loaded, ":feature");
    size_t cutLog = countContaining(loaded, ":cut");
    EXPECT_GT(cutPolls, 0u);
    EXPECT_LT(cutPolls, 20000u);
    EXPECT_GT(cutLog, 0u);
    EXPECT_LT(cutLog, 3000u);
}
