// The private run directory: one per run, removed with the run; a dead run's directory is
// removed by the next run, a live run's never.
#include "Utilities/Morvanteer3/RunDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "File/TestTempDir.h"

using Quelto::RunDirectory;
namespace tu = Quelto::testutil;

TEST(RunDirectory, PrivatePerRunAndDeadRunsCleanedUp) {
    tu::TestTempDir dir;
    const std::string parent = dir / "";
    std::string why;
    std::string livePath, ownPath;
    {
        RunDirectory live;
        ASSERT_TRUE(live.create(parent, why)) << why;
        livePath = live.path();
        tu::writeFile(livePath + "nesk_a.tmp", "live");

        // A run that died leaves its directory with a file in it, unlocked.
        std::string deadPath = parent + "nesk-run-dead00";
        ASSERT_EQ(mkdir(deadPath.c_str(), 0700), 0);
        tu::writeFile(deadPath + "/nesk_a.tmp", "dead");
        // A child that creates a run directory and is killed holding it.
        pid_t child = fork();
        if (child == 0) {
            RunDirectory killed;
            std::string ignored;
            killed.create(parent, ignored);
            _exit(0);  // no destructor runs, as after a kill
        }
        int status = 0;
        waitpid(child, &status, 0);

        RunDirectory own;
        ASSERT_TRUE(own.create(parent, why)) << why;
        ownPath = own.path();
        EXPECT_NE(ownPath, livePath);
        EXPECT_FALSE(tu::fileExists(deadPath));
        EXPECT_EQ(tu::readFile(livePath + "nesk_a.tmp"), "live");
        // Only the two live runs' directories remain.
        EXPECT_EQ(RunDirectory::removeAbandoned(parent), 0);
    }
    EXPECT_FALSE(tu::fileExists(livePath));
    EXPECT_FALSE(tu::fileExists(ownPath));
    RunDirectory refused;
    EXPECT_FALSE(refused.create(dir / "missing/", why));
    EXPECT_FALSE(why.empty());
}
