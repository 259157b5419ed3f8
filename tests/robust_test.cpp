// nesk under faults and hostile conditions: a second run on the same archive, a signal during
// a multi-day build, day directories that cannot be read, output directories that cannot be
// written, a temporary directory that vanishes, a full disk, and mutated archives (through
// tools/runfuzz.py). A failed build must say so in its exit status and must not leave a
// damaged file under a final archive name or a temporary file behind.
#include <fcntl.h>
#include <ftw.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <regex>

#include "E2EFixture.h"

using e2e::E2EFixture;
using e2e::RunResult;
using ::testing::HasSubstr;

namespace {

const char* const FatalText = "Fatal error while running Morvanteer.";
const uid_t Nobody = 65534;

// A poller snapshot of one product with one user.
std::string snapshot(const std::string& product, long start, const std::string& user) {
    return "Type=flex\nTZ=0\nProduct=" + product + "\nStart=" + std::to_string(start) +
           "\nEnd=" + std::to_string(start + 30) +
           "\nFEATURES:\nfeat:1.0:vend:10\nUSAGE:\nfeat:1.0:vend:10:1:" + user + ":host1:0\n@END\n";
}

const long Jan5 = 1041724800L;  // 2003-01-05T00:00:00Z

int chownToNobody(const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, Nobody, Nobody);
}

// True when the whole gzip stream (or plain file) reads to its end without an error.
bool readsCompletely(const std::string& path, std::string& text) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[8192];
    int n;
    text.clear();
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    int error = Z_OK;
    gzerror(f, &error);
    gzclose(f);
    return n == 0 && (error == Z_OK || error == Z_STREAM_END);
}

}  // namespace

class RobustTest : public E2EFixture {
  protected:
    // Runs as the fixture does, with a longer time limit and the output named after the tag.
    struct Launch : E2EFixture::Launch {
        Launch() {
            tag = "launch";
            timeoutSeconds = 300;
        }
    };

    RunResult launch(const std::vector<std::string>& args, const Launch& how) {
        return launchNesk(args, how);
    }

    // Lets permission bits bind on the fixture's tree: as root the tree is handed to an
    // unprivileged user that the run then becomes (how.runAs, how.binary). The user may not
    // be able to reach the build or source tree (a clone in root's home), so the program
    // and the catalogue it reads are copied into the fixture's tree first. False when that
    // is impossible.
    bool prepareUnprivileged(Launch& how) {
        if (geteuid() != 0) return true;
        const std::string bin = root + "/bin/";
        const std::string etc = root + "/etc/";
        if (!e2e::makeDirs(bin) || !e2e::makeDirs(etc + "LogMessages")) return false;
        if (!copyFile(NESK_BINARY, bin + "nesk", 0755)) return false;
        const std::string catalogue = std::string(NESK_SOURCE_DIR) + "/etc/LogMessages/";
        for (const std::string& f : e2e::listTree(catalogue))
            if (!copyFile(catalogue + f, etc + "LogMessages/" + f, 0644)) return false;
        conf["Quelto.directories.conf"] = {"DirName", etc};
        writeConf(conf);
        how.keepConfFile = true;
        how.binary = bin + "nesk";
        how.runAs = Nobody;  // so that permission bits bind
        if (chmod(root.c_str(), 0755) != 0) return false;
        return nftw(root.c_str(), chownToNobody, 16, FTW_PHYS) == 0;
    }

    static bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        if (!in || !out) return false;
        out << in.rdbuf();
        out.close();
        return out.good() && chmod(to.c_str(), mode) == 0;
    }

    // Generates a multi-day archive with the sample generator; false when it cannot run.
    bool generate(int days, int lines) {
        std::string command = "python3 " + std::string(NESK_SOURCE_DIR) +
                              "/tools/gen_archive.py --out " + archiveDir + " --truth " + root +
                              "/truth.json --products 2 --jobs 1 --seed 7 --start 2003-01-06" +
                              " --days " + std::to_string(days) + " --lines " +
                              std::to_string(lines) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Waits until the processing log names a day being built.
    void awaitFirstDay() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline &&
               processingLog().find("Time: ") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Waits (at most a minute) until nesk is reading a day: a temporary file exists. Unlike
    // the processing log's day lines this comes before the day's work, not after a day that
    // a fast build may follow with all the others at once.
    void awaitDayBeingRead() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && e2e::listTree(tempDir).empty())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    // Archive files written by nesk (snapshots and event archives), relative to archiveDir.
    std::vector<std::string> outputs() const {
        std::vector<std::string> out;
        for (const std::string& f : e2e::listTree(archiveDir)) {
            std::string name = f.substr(f.rfind('/') + 1);
            if (name.compare(0, 7, "EVENTS-") == 0 || name.find("-NESK.in") != std::string::npos)
                out.push_back(f);
        }
        return out;
    }

    // What a failed build must leave: status 1 with the failure text, errors in the log, no
    // temporary file, and every archive file under a final name complete (snapshots end
    // with "@END"), so that a later run trusts nothing damaged.
    void expectIncompleteBuild(const RunResult& r) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(FatalText));
        EXPECT_THAT(neskLog(), HasSubstr("ERROR"));
        EXPECT_TRUE(e2e::listTree(tempDir).empty());
        expectCompleteOutputs();
    }

    void expectCompleteOutputs() {
        for (const std::string& f : outputs()) {
            std::string text;
            EXPECT_TRUE(readsCompletely(archiveDir + f, text)) << f;
            if (f.find("-NESK.in") != std::string::npos) {
                EXPECT_GE(text.size(), 5u) << f;
                if (text.size() >= 5) {
                    EXPECT_EQ(text.substr(text.size() - 5), "@END\n") << f;
                }
            }
        }
    }
};

TEST_F(RobustTest, HeldRunLockRefusesTheRunAndAStaleOneDoesNot) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in", snapshot("alpha", Jan5 + 600, "anna"));
    // The lock file is created before configuration would create the archive directory.
    int fd = open((archiveDir + "nesk.run.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    RunResult r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("nesk.run.lock"));
    EXPECT_TRUE(outputs().empty());
    EXPECT_TRUE(e2e::listTree(tempDir).empty());
    EXPECT_EQ(processingLog().find("Time: "), std::string::npos);

    // A lock file whose holder is gone (here: closed; after a crash: released by the
    // kernel) blocks nothing.
    close(fd);
    r = runNesk({"2003-01-05", "2003-01-05"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(outputs().empty());
}

TEST_F(RobustTest, SecondRunWhileOneRunsIsRefused) {
    RunResult second;
    Launch first;
    first.tag = "first";
    first.whileRunning = [&](pid_t pid) {
        awaitFirstDay();
        Launch other;
        other.tag = "second";
        second = launch({"2003-01-05", "2003-01-05"}, other);
        kill(pid, SIGTERM);
    };
    // A long empty period keeps the first run busy walking days.
    RunResult r = launch({"1971-01-01", "2037-12-31"}, first);
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("nesk.run.lock"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Stopped by a signal"));
}

TEST_F(RobustTest, SignalStopsAMultiDayBuildAtADayBoundaryAndARerunCompletes) {
    if (!generate(5, 1500)) GTEST_SKIP() << "python3 or the generator is not available";
    Launch how;
    how.whileRunning = [&](pid_t pid) {
        awaitDayBeingRead();
        kill(pid, SIGTERM);
    };
    RunResult r = launch({"2003-01-06", "2003-01-10"}, how);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> err = e2e::lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(err[0], m,
                                 std::regex("Stopped by a signal; last day built: "
                                            "(2003-01-(0[6-9]))T00:00:00Z")))
        << err[0];
    std::string lastDay = m[1].str();
    ASSERT_NE(lastDay, "2003-01-10") << "the build ended before the signal took effect";
    std::string log = processingLog();
    EXPECT_EQ(log.find("Completed!"), std::string::npos);
    EXPECT_THAT(log, HasSubstr("Time: " + lastDay));
    int stoppedAt = std::stoi(m[2].str());
    for (int d = stoppedAt + 1; d <= 10; ++d)
        EXPECT_EQ(log.find("Time: 2003-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d)),
                  std::string::npos)
            << d;
    EXPECT_TRUE(e2e::listTree(tempDir).empty());
    expectCompleteOutputs();

    // The remaining days build from where the stopped run ended.
    std::string next =
        "2003-01-" + std::string(stoppedAt + 1 < 10 ? "0" : "") + std::to_string(stoppedAt + 1);
    Launch rest;
    rest.tag = "rest";
    RunResult done = launch({next, "2003-01-10"}, rest);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(processingLog(), HasSubstr("Completed!"));
    EXPECT_FALSE(filesStartingWith(archiveDir + "tessalin/2003/1/10", "EVENTS-").empty());
    expectCompleteOutputs();
}

TEST_F(RobustTest, UnreadableDayDirectoryMakesTheBuildIncomplete) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in", snapshot("alpha", Jan5 + 600, "anna"));
    writeFile(pollerDir(2003, 1, 6) + "LMSTAT-a.in", snapshot("alpha", Jan5 + 87000, "bob"));
    Launch how;
    if (!prepareUnprivileged(how)) GTEST_SKIP() << "cannot hand the tree to an unprivileged user";
    ASSERT_EQ(chmod(pollerDir(2003, 1, 6).c_str(), 0), 0);
    RunResult r = launch({"2003-01-05", "2003-01-06"}, how);
    if (r.status == 123) GTEST_SKIP() << "cannot drop privileges";
    chmod(pollerDir(2003, 1, 6).c_str(), 0755);
    expectIncompleteBuild(r);
    EXPECT_THAT(neskLog(), HasSubstr("tessalin/2003/1/6"));
    // The readable day is built all the same.
    EXPECT_FALSE(filesStartingWith(pollerDir(2003, 1, 5), "EVENTS-").empty());
}

TEST_F(RobustTest, UnwritableOutputDirectoryMakesTheBuildIncomplete) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in", snapshot("alpha", Jan5 + 600, "anna"));
    Launch how;
    if (!prepareUnprivileged(how)) GTEST_SKIP() << "cannot hand the tree to an unprivileged user";
    // Input stays readable; nothing can be created next to it.
    ASSERT_EQ(chmod(pollerDir(2003, 1, 5).c_str(), 0555), 0);
    RunResult r = launch({"2003-01-05", "2003-01-05"}, how);
    if (r.status == 123) GTEST_SKIP() << "cannot drop privileges";
    chmod(pollerDir(2003, 1, 5).c_str(), 0755);
    expectIncompleteBuild(r);
    EXPECT_TRUE(filesStartingWith(pollerDir(2003, 1, 5), "EVENTS-").empty());
}

TEST_F(RobustTest, VanishedTemporaryDirectoryMakesTheBuildIncomplete) {
    if (!generate(4, 20000)) GTEST_SKIP() << "python3 or the generator is not available";
    Launch how;
    how.whileRunning = [&](pid_t pid) {
        // nesk is caught while a day is being read (a temporary file exists) and held still
        // while the directory goes, so that a fast build cannot finish first.
        awaitDayBeingRead();
        kill(pid, SIGSTOP);
        // The directory goes, and a plain file in its place keeps it from coming back.
        e2e::removeTree(root + "/temp");
        writeFile(root + "/temp", "not a directory");
        kill(pid, SIGCONT);
    };
    RunResult r = launch({"2003-01-06", "2003-01-09"}, how);
    unlink((root + "/temp").c_str());
    e2e::makeDirs(tempDir);
    expectIncompleteBuild(r);
}

TEST_F(RobustTest, FullDiskMakesTheBuildIncompleteAndARerunRecovers) {
    if (!generate(2, 3000)) GTEST_SKIP() << "python3 or the generator is not available";
    Launch how;
    how.fileSizeLimit = 16 * 1024;
    RunResult r = launch({"2003-01-06", "2003-01-07"}, how);
    expectIncompleteBuild(r);

    Launch again;
    again.tag = "again";
    RunResult done = launch({"2003-01-06", "2003-01-07"}, again);
    EXPECT_EQ(done.status, 0) << done.err;
    expectCompleteOutputs();
    EXPECT_FALSE(filesStartingWith(archiveDir + "tessalin/2003/1/7", "EVENTS-").empty());
}

// A short run of the whole-run fuzz harness: mutated copies of the sample archive must give
// status 0 or 1 with a message, no sanitizer report, no file outside the archive, temporary
// and log directories and no temporary file left.
TEST(RobustFuzz, MutatedArchivesAreHandled) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    std::string command = "python3 " + std::string(NESK_SOURCE_DIR) +
                          "/tools/runfuzz.py --slice T0000Z --iterations 3 --seed 1 --nesk " +
                          NESK_BINARY;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
