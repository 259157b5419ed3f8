// Sharded builds on one archive: the shards 1/2 and 2/2 of a period, running at the same
// time, write for every file what one build of every product writes (record numbers aside:
// they count per run); a build that shares a product with a running one is refused while one
// of different products runs beside it; "--product" builds only the products named and
// opens no file of the others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "E2EFixture.h"

using ::testing::HasSubstr;

namespace {

bool isOutput(const std::string& path) {
    return path.find("/EVENTS-") != std::string::npos ||
           path.find("-NESK.in") != std::string::npos ||
           path.find("/DENIALS-") != std::string::npos;
}

// The record number (second field) of every event archive line replaced by "#".
std::string withoutRecordNumbers(const std::string& text) {
    std::string out;
    for (const std::string& line : e2e::lines(text)) {
        const size_t first = line.find(';');
        const size_t second = first == std::string::npos ? first : line.find(';', first + 1);
        if (second == std::string::npos)
            out += line;
        else
            out += line.substr(0, first + 1) + "#" + line.substr(second);
        out += "\n";
    }
    return out;
}

// Record numbers that occur twice in one event archive file.
std::vector<std::string> repeatedRecordNumbers(const std::string& text) {
    std::set<std::string> seen;
    std::vector<std::string> repeated;
    for (const std::string& line : e2e::lines(text)) {
        const size_t first = line.find(';');
        if (first == std::string::npos) continue;
        const std::string number = line.substr(first + 1, line.find(';', first + 1) - first - 1);
        if (!seen.insert(number).second) repeated.push_back(number);
    }
    return repeated;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    stat >> pidText >> name >> state;
    return stat && state != "Z";
}

}  // namespace

class ShardsTest : public e2e::E2EFixture {
  protected:
    bool generate(const std::string& into, int products) {
        const std::string command = "python3 " + std::string(NESK_SOURCE_DIR) +
                                    "/tools/gen_archive.py --out " + into + " --truth " + root +
                                    "/truth.json --products " + std::to_string(products) +
                                    " --jobs 1 --seed 11 --start 2003-01-06 --days 3 --lines 1500"
                                    " --anomalies >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Every output file below dir, decompressed, record numbers taken out.
    std::map<std::string, std::string> outputs(const std::string& dir) {
        std::map<std::string, std::string> files;
        for (const std::string& f : e2e::listTree(dir))
            if (isOutput("/" + f)) files[f] = withoutRecordNumbers(e2e::readFile(dir + f));
        return files;
    }

    e2e::RunResult build(const std::vector<std::string>& args, const std::string& tag,
                         std::function<void(pid_t)> whileRunning = nullptr) {
        Launch how;
        how.tz = "America/New_York";
        how.tag = tag;
        how.whileRunning = std::move(whileRunning);
        how.timeoutSeconds = 300;
        return launchNesk(args, how);
    }

    // Waits (at most a minute) until path exists.
    static bool await(const std::string& path) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (access(path.c_str(), F_OK) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(ShardsTest, ShardsRunTogetherBuildWhatOneBuildBuilds) {
    const std::string whole = root + "/whole/";
    if (!generate(archiveDir, 4)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    ASSERT_EQ(std::system(("cp -a " + archiveDir + " " + whole).c_str()), 0);

    // One build of every product, on the copy.
    conf["nesk.archive-dir"] = {"DirName", whole};
    e2e::RunResult all = build({"2003-01-06", "2003-01-08"}, "all");
    ASSERT_EQ(all.status, 0) << all.err;
    e2e::removeTree(logDir);
    ASSERT_TRUE(e2e::makeDirs(logDir));

    // The two shards at the same time: the first is held until the second has started.
    conf["nesk.archive-dir"] = {"DirName", archiveDir};
    e2e::RunResult second;
    bool overlapped = false;
    e2e::RunResult first = build({"--shard", "1/2", "2003-01-06", "2003-01-08"}, "shard1",
                                 [&](pid_t one) {
                                     kill(one, SIGSTOP);
                                     second = build({"--shard", "2/2", "2003-01-06", "2003-01-08"},
                                                    "shard2", [&](pid_t) {
                                                        overlapped = running(one);
                                                        kill(one, SIGCONT);
                                                    });
                                 });
    EXPECT_TRUE(overlapped);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;

    const std::map<std::string, std::string> expected = outputs(whole);
    const std::map<std::string, std::string> sharded = outputs(archiveDir);
    ASSERT_FALSE(expected.empty());
    std::set<std::string> products;
    for (const auto& file : expected) {
        auto it = sharded.find(file.first);
        if (it == sharded.end()) {
            ADD_FAILURE() << "missing after the shards: " << file.first;
            continue;
        }
        EXPECT_TRUE(it->second == file.second) << file.first;
        for (const char* p : {"alfcad", "bormesh", "cortis", "dunelab"})
            if (file.first.find(p) != std::string::npos) products.insert(p);
    }
    for (const auto& file : sharded)
        EXPECT_EQ(expected.count(file.first), 1u) << "only after the shards: " << file.first;
    EXPECT_EQ(products.size(), 4u);

    // Each shard numbers its own records; within a file no number repeats.
    for (const std::string& f : e2e::listTree(archiveDir)) {
        if (f.find("/EVENTS-") != std::string::npos) {
            EXPECT_TRUE(repeatedRecordNumbers(e2e::readFile(archiveDir + f)).empty()) << f;
        }
    }

    // Each shard logged into a file of its own.
    EXPECT_TRUE(e2e::readFile(logDir + "NESK.log").empty());
    const std::string logOne = e2e::readFile(logDir + "NESK.shard-1-of-2.log");
    const std::string logTwo = e2e::readFile(logDir + "NESK.shard-2-of-2.log");
    EXPECT_THAT(logOne, HasSubstr("Archive build started."));
    EXPECT_THAT(logTwo, HasSubstr("Archive build started."));
    // The shards took their products' locks and gave them back.
    EXPECT_TRUE(e2e::listTree(archiveDir + "nesk.product-locks").empty());
}

TEST_F(ShardsTest, BuildsSharingAProductTakeTurns) {
    if (!generate(archiveDir, 4)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    const std::string lock = archiveDir + "nesk.product-locks/alfcad.lock";
    std::map<std::string, e2e::RunResult> others;
    e2e::RunResult held = build({"--product", "alfcad", "2003-01-06", "2003-01-08"}, "held",
                                [&](pid_t pid) {
                                    ASSERT_TRUE(await(lock));
                                    kill(pid, SIGSTOP);
                                    // alfcad is in shard 1 of 2, and in every product.
                                    others["shard1"] = build(
                                        {"--shard", "1/2", "2003-01-06", "2003-01-06"}, "shard1");
                                    others["all"] = build({"2003-01-06", "2003-01-06"}, "all");
                                    others["alfcad"] = build(
                                        {"--product", "alfcad", "2003-01-07", "2003-01-07"}, "p");
                                    // Shard 2 of 2 shares nothing with it and runs beside it.
                                    others["shard2"] = build(
                                        {"--shard", "2/2", "2003-01-06", "2003-01-08"}, "shard2");
                                    kill(pid, SIGCONT);
                                });
    EXPECT_EQ(held.status, 0) << held.err;
    for (const char* refused : {"shard1", "alfcad"}) {
        EXPECT_EQ(others[refused].status, 1) << refused;
        EXPECT_THAT(others[refused].err, HasSubstr("product \"alfcad\"")) << refused;
        EXPECT_THAT(others[refused].err, HasSubstr(lock)) << refused;
    }
    EXPECT_EQ(others["all"].status, 1);
    EXPECT_THAT(others["all"].err, HasSubstr("nesk.run.lock"));
    EXPECT_EQ(others["shard2"].status, 0) << others["shard2"].err;
    // A refused shard took no lock and wrote nothing of its other product.
    for (const std::string& f : e2e::listTree(archiveDir + "tessalin")) {
        EXPECT_FALSE(f.find("dunelab") != std::string::npos && isOutput("/" + f)) << f;
    }
    // Every lock was given back: now it runs.
    EXPECT_EQ(build({"--shard", "1/2", "2003-01-06", "2003-01-06"}, "later").status, 0);
}

TEST_F(ShardsTest, ProductBuildsOnlyThatProduct) {
    if (!generate(archiveDir, 2)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    // An input of the other product that cannot be read: a build that opened it would fail.
    const std::string trap = logInputDir(2003, 1, 7) + "bormesh-20030107T0600Z.in";
    ASSERT_EQ(e2e::listTree(logInputDir(2003, 1, 7)).size() > 0, true);
    e2e::removeTree(trap);
    e2e::removeTree(trap + ".gz");
    ASSERT_TRUE(e2e::makeDirs(trap));

    e2e::RunResult r = build({"--product", "alfcad", "2003-01-06", "2003-01-08"}, "alfcad");
    ASSERT_EQ(r.status, 0) << r.err;
    int written = 0;
    for (const std::string& f : e2e::listTree(archiveDir + "tessalin")) {
        if (!isOutput("/" + f)) continue;
        ++written;
        EXPECT_THAT(f, HasSubstr("alfcad"));
        EXPECT_EQ(f.find("bormesh"), std::string::npos) << f;
    }
    EXPECT_GT(written, 3);
    // The day's line counts only the files read: alfcad's and those whose names stand for
    // no product.
    int read = 0;
    for (const std::string& f : e2e::listTree(logInputDir(2003, 1, 7)))
        read += f.compare(0, 7, "alfcad-") == 0 || f.find("-2003") == std::string::npos;
    const std::string log = processingLog();
    const size_t day = log.find("Time: 2003-01-07");
    ASSERT_NE(day, std::string::npos) << log;
    EXPECT_EQ(log.find("Zaldor file(s) for this time   : " + std::to_string(read) + "\n", day),
              log.find("Zaldor file(s) for this time", day))
        << log.substr(day, 200);

    // Every product: the trap is met.
    EXPECT_EQ(build({"2003-01-06", "2003-01-08"}, "all").status, 1);
}
