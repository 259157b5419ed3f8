/*
 * Checks the word splitting against a table, then runs real programs to see output, exit status,
 * time limit and start failure come back through run. The second test needs /bin/echo, /bin/sh and
 * /bin/sleep and lasts at least a second.
 */
#include "Utilities/ImportLmstat/CommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Quelto {
namespace {

TEST(CommandRunnerTest, SplitsWordsWithoutAShell) {
    struct Case {
        const char* command;
        bool ok;
        std::vector<std::string> words;
    } cases[] = {
        {"lmutil lmstat -a -c 27000@lic1", true, {"lmutil", "lmstat", "-a", "-c", "27000@lic1"}},
        {"  /opt/x/lmutil   lmstat\t-a ", true, {"/opt/x/lmutil", "lmstat", "-a"}},
        {"lmutil lmstat -c \"/opt/my licenses/a.lic\" -a",
         true,
         {"lmutil", "lmstat", "-c", "/opt/my licenses/a.lic", "-a"}},
        {"echo '$(rm -rf /)' ; ls", true, {"echo", "$(rm -rf /)", ";", "ls"}},
        {"lmutil \"unclosed", false, {}},
        {"   ", false, {}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> words;
        std::string why;
        EXPECT_EQ(CommandRunner::split(k.command, words, why), k.ok) << k.command;
        // After a failure words may hold what was split so far, such as lmutil before the unclosed
        // quote, so it is not compared.
        if (k.ok) {
            EXPECT_EQ(words, k.words) << k.command;
        }
    }
}

TEST(CommandRunnerTest, CapturesOutputAndStopsCommandsThatHang) {
    std::string out, why;
    int status = -1;
    ASSERT_TRUE(CommandRunner::run("/bin/echo 'a;b' $HOME", 10, out, status, why)) << why;
    // $HOME comes back unexpanded because no shell saw it.
    EXPECT_EQ(out, "a;b $HOME\n");
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(CommandRunner::run("/bin/sh -c 'echo err >&2; exit 3'", 10, out, status, why));
    EXPECT_EQ(out, "err\n");
    // A nonzero status is handed back while run still returns true.
    EXPECT_EQ(status, 3);

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(CommandRunner::run("/bin/sleep 30", 1, out, status, why));
    // Far below the 30 s of sleep, so it holds only if the child was killed.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_NE(why.find("did not finish"), std::string::npos);
    EXPECT_FALSE(CommandRunner::run("/no/such/lmutil lmstat", 5, out, status, why));
    EXPECT_NE(why.find("cannot run"), std::string::npos);
}

}  // namespace
}  // namespace Quelto
