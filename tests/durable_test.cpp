// A run killed at any instant leaves every archive file whole: on a generated New York
// archive built one night per run, the second night is killed with SIGKILL before, while
// and after it writes (held with SIGSTOP the moment a file is being written), the next
// nights run as scheduled, and every gzip file of the archive then reads completely; when
// the killed night is run again before the next ones, the archive is byte for byte the one
// uninterrupted runs build. Two runs on different archives that share the temporary
// directory each build what they build alone.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "E2EFixture.h"

namespace {

class DurableTest : public e2e::E2EFixture {
  protected:
    bool generate(int days) {
        std::string command = "python3 " + std::string(NESK_SOURCE_DIR) +
                              "/tools/gen_archive.py --out " + archiveDir + " --truth " + root +
                              "/truth.json --products 2 --jobs 1 --seed 7 --start 2003-01-06" +
                              " --days " + std::to_string(days) + " --lines 4000 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // True when a file of the archive is being written (its temporary name exists).
    bool writing() const {
        for (const std::string& f : e2e::listTree(archiveDir))
            if (f.find(".nesk-partial.") != std::string::npos) return true;
        return false;
    }

    // Every file of an archive with its bytes.
    static std::map<std::string, std::string> contents(const std::string& dir) {
        std::map<std::string, std::string> all;
        for (const std::string& f : e2e::listTree(dir)) all[f] = e2e::readFile(dir + f);
        return all;
    }

    // Runs night (one date) and stops it with SIGSTOP the moment ready() holds (or at once
    // when ready is null), then kills it; answers whether ready() held before the run ended.
    bool killNightWhen(const std::string& night, const std::function<bool()>& ready) {
        bool held = ready == nullptr;
        runNesk({night, night}, "America/New_York", false, [&](pid_t pid) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ready && !ended(pid) && std::chrono::steady_clock::now() < deadline) {
                if (ready()) {
                    kill(pid, SIGSTOP);
                    held = true;
                    break;
                }
            }
            kill(pid, SIGKILL);
        });
        return held;
    }

    // The child has exited (a zombie not yet reaped) or is gone.
    static bool ended(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const size_t close = text.rfind(')');
        return close == std::string::npos || text.compare(close, 3, ") Z") == 0;
    }

    // Names and sizes of the entries of one directory.
    static std::map<std::string, long long> sizesIn(const std::string& dir) {
        std::map<std::string, long long> sizes;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                struct stat st;
                if (stat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    sizes[e->d_name] = st.st_size;
            }
            closedir(d);
        }
        return sizes;
    }

    std::vector<std::string> brokenGzipFiles() const {
        std::vector<std::string> broken;
        for (const std::string& f : e2e::listTree(archiveDir)) {
            if (f.size() < 3 || f.compare(f.size() - 3, 3, ".gz") != 0) continue;
            if (f.find(".nesk-partial.") != std::string::npos) continue;
            std::string command = "gzip -t '" + archiveDir + f + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) broken.push_back(f);
        }
        return broken;
    }
};

TEST_F(DurableTest, KilledNightLeavesEveryFileWhole) {
    const char* tz = "America/New_York";
    // When in the second night the kill comes: 0 at once, 1 while the first file is written,
    // 2 after the run ended by itself.
    for (int point = 0; point < 3; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        e2e::removeTree(archiveDir);
        ASSERT_TRUE(e2e::makeDirs(archiveDir));
        if (!generate(4)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
        ASSERT_EQ(runNesk({"2003-01-06", "2003-01-06"}, tz).status, 0);

        if (point == 0) {
            killNightWhen("2003-01-07", nullptr);
        } else if (point == 1) {
            // A small night writes each file in moments, so a run may end before one of its
            // writes is caught; the night is then run again (a completed run leaves the same
            // archive) until a run is killed in the middle of a write.
            bool sawWrite = false;
            for (int attempt = 0; attempt < 5 && !sawWrite; ++attempt)
                sawWrite = killNightWhen("2003-01-07", [&] { return writing(); });
            EXPECT_TRUE(sawWrite);
        } else {
            ASSERT_EQ(runNesk({"2003-01-07", "2003-01-07"}, tz).status, 0);
        }
        EXPECT_TRUE(brokenGzipFiles().empty());

        // The scheduler simply goes on with the next nights.
        e2e::RunResult next = runNesk({"2003-01-08", "2003-01-08"}, tz);
        ASSERT_EQ(next.status, 0) << next.err;
        ASSERT_EQ(runNesk({"2003-01-09", "2003-01-09"}, tz).status, 0);
        EXPECT_EQ(brokenGzipFiles(), std::vector<std::string>());
        // The killed run's private temporary directory went with the next run.
        EXPECT_TRUE(e2e::listTree(tempDir).empty());
    }
}

// The archive of nights 6 to 8 built one night per run, and the same with night 7 killed at
// several points (before it writes, at its first write, while it extends the file of the GMT
// day before its period, after that extension is in place, after it ended by itself) and
// then run again before night 8: every byte of every file is the same.
TEST_F(DurableTest, RerunOfKilledNightGivesTheUninterruptedArchive) {
    const char* tz = "America/New_York";
    const std::vector<std::string> nights = {"2003-01-06", "2003-01-07", "2003-01-08"};
    const std::string dayBefore = archiveDir + "tessalin/2003/1/6/";
    if (!generate(4)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    ASSERT_EQ(runNesk({nights[0], nights[0]}, tz).status, 0);
    ASSERT_EQ(std::system(("cp -a " + archiveDir + " " + root + "/first").c_str()), 0);
    for (size_t n = 1; n < nights.size(); ++n)
        ASSERT_EQ(runNesk({nights[n], nights[n]}, tz).status, 0);
    const std::map<std::string, std::string> clean = contents(archiveDir);

    struct Point {
        const char* name;
        std::function<bool()> ready;  // null: killed at once; "ended": not killed
    };
    std::map<std::string, long long> sizesBefore;
    const std::vector<Point> points = {
        {"at once", nullptr},
        {"first write", [&] { return writing(); }},
        {"extending the day before",
         [&] {
             for (const auto& entry : sizesIn(dayBefore))
                 if (entry.first.compare(0, 14, ".nesk-partial.") == 0) return true;
             return false;
         }},
        {"day before extended",
         [&] {
             for (const auto& entry : sizesIn(dayBefore)) {
                 auto it = sizesBefore.find(entry.first);
                 if (entry.first.compare(0, 7, "EVENTS-") == 0 && it != sizesBefore.end() &&
                     it->second != entry.second)
                     return true;
             }
             return false;
         }},
        {"ended", [] { return false; }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        e2e::removeTree(archiveDir);
        ASSERT_EQ(std::system(("cp -a " + root + "/first " + archiveDir).c_str()), 0);
        sizesBefore = sizesIn(dayBefore);
        const bool held = killNightWhen(nights[1], point.ready);
        if (std::string(point.name) != "ended") {
            EXPECT_TRUE(held) << "the run ended before the point was reached";
        }
        for (size_t n = 1; n < nights.size(); ++n) {
            e2e::RunResult r = runNesk({nights[n], nights[n]}, tz);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::map<std::string, std::string> now = contents(archiveDir);
        std::vector<std::string> differing;
        for (const auto& entry : clean) {
            auto it = now.find(entry.first);
            if (it == now.end() || it->second != entry.second) differing.push_back(entry.first);
        }
        for (const auto& entry : now)
            if (clean.find(entry.first) == clean.end()) differing.push_back(entry.first);
        EXPECT_EQ(differing, std::vector<std::string>());
    }
}

// A night that was never built shows at the next one: its first GMT midnight has no snapshot
// although the day before has inputs.
TEST_F(DurableTest, MissedNightIsWarnedOf) {
    const char* tz = "America/New_York";
    if (!generate(4)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    e2e::RunResult r = runNesk({"2003-01-06", "2003-01-06"}, tz);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = runNesk({"2003-01-09", "2003-01-09"}, tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("nesk: WARNING: ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rebuild from 2003-01-08"), std::string::npos) << r.err;
    EXPECT_NE(neskLog().find("rebuild from 2003-01-08"), std::string::npos);
}

TEST_F(DurableTest, RunsSharingTheTemporaryDirectoryKeepTheirOwnFiles) {
    const char* tz = "America/New_York";
    if (!generate(2)) GTEST_SKIP() << "tools/gen_archive.py cannot run here";
    // The second archive: the same generator with another seed, under its own configuration.
    const std::string otherDir = root + "/other/";
    ASSERT_EQ(std::system(("python3 " + std::string(NESK_SOURCE_DIR) +
                           "/tools/gen_archive.py --out " + otherDir + " --truth " + root +
                           "/truth2.json --products 2 --jobs 1 --seed 8 --start 2003-01-06" +
                           " --days 2 --lines 4000 >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("cp -a " + archiveDir + " " + root + "/a0 && cp -a " + otherDir +
                           " " + root + "/b0").c_str()),
              0);
    e2e::ConfMap otherConf = conf;
    otherConf["nesk.archive-dir"] = {"DirName", otherDir};
    const std::string otherConfFile = confDir + "other.conf";
    writeFile(otherConfFile, confText(otherConf));
    const std::vector<std::string> dates = {"2003-01-06", "2003-01-07"};
    const std::vector<std::string> otherArgs = {"-c", otherConfFile, "2003-01-06", "2003-01-07"};

    ASSERT_EQ(runNesk(dates, tz).status, 0);
    Launch alone;
    alone.tz = tz;
    alone.tag = "b";
    ASSERT_EQ(launchNesk(otherArgs, alone).status, 0);
    const std::map<std::string, std::string> soloA = contents(archiveDir);
    const std::map<std::string, std::string> soloB = contents(otherDir);

    ASSERT_EQ(std::system(("rm -rf " + archiveDir + " " + otherDir + " && cp -a " + root +
                           "/a0 " + archiveDir + " && cp -a " + root + "/b0 " + otherDir).c_str()),
              0);
    e2e::RunResult other;
    e2e::RunResult first = runNesk(dates, tz, false, [&](pid_t) {
        Launch together = alone;
        together.keepConfFile = true;
        together.tag = "b2";
        other = launchNesk(otherArgs, together);
    });
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_TRUE(contents(archiveDir) == soloA);
    EXPECT_TRUE(contents(otherDir) == soloB);
    EXPECT_TRUE(e2e::listTree(tempDir).empty());
}

}  // namespace
