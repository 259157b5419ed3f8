// The archive output of whole runs: nesk is run on the small hand-made archives of
// tests/fixtures/output/<case>/input/ and every file it adds to the archive is compared,
// decompressed, byte for byte with the expected file of the same name (without ".gz") in
// the case's expected directory. Each case's README derives the expected files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "E2EFixture.h"

using e2e::E2EFixture;
using e2e::RunResult;

namespace {

std::string readRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct RunStep {
    std::vector<std::string> args;
    std::string expected;  // directory of the case holding the archive after this run
};

}  // namespace

class OutputRun : public E2EFixture {
  protected:
    std::set<std::string> inputs;  // archive-relative paths of the copied input files

    static std::string caseDir(const std::string& name) {
        return std::string(NESK_SOURCE_DIR) + "/tests/fixtures/output/" + name + "/";
    }

    void copyInputs(const std::string& name) {
        const std::string from = caseDir(name) + "input/";
        std::vector<std::string> files = e2e::listTree(from);
        ASSERT_FALSE(files.empty()) << from;
        for (const std::string& f : files) {
            writeFile(archiveDir + f, readRaw(from + f));
            inputs.insert(f);
        }
    }

    void expectOutputs(const std::string& name, const std::string& expectedDir) {
        const std::string dir = caseDir(name) + expectedDir + "/";
        std::vector<std::string> expected = e2e::listTree(dir);
        ASSERT_FALSE(expected.empty()) << dir;
        std::vector<std::string> wanted, produced;
        for (const std::string& f : expected) wanted.push_back(f + ".gz");
        for (const std::string& f : e2e::listTree(archiveDir))
            // Hidden records of extensions belong to the writer, not to the archive's readers.
            if (!inputs.count(f) && f.find("/.nesk-extended.") == std::string::npos)
                produced.push_back(f);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(produced, wanted) << expectedDir;
        for (const std::string& f : expected)
            EXPECT_EQ(e2e::readFile(archiveDir + f + ".gz"), readRaw(dir + f))
                << expectedDir << "/" << f;
    }

    // Copies the case's input, then runs nesk once per step, checking the archive after each.
    void runCase(const std::string& name, const std::string& tz,
                 const std::vector<RunStep>& steps) {
        copyInputs(name);
        for (const RunStep& step : steps) {
            RunResult r = runNesk(step.args, tz);
            ASSERT_EQ(r.status, 0) << r.err;
            expectOutputs(name, step.expected);
        }
        // No file access failed on the way.
        EXPECT_EQ(neskLog().find("(23.27.03)"), std::string::npos) << neskLog();
    }
};

TEST_F(OutputRun, DayWithPollAndCheckoutPair) {
    runCase("poll_and_pair", "UTC", {{{"2003-01-05", "2003-01-05"}, "expected"}});
}

TEST_F(OutputRun, UseOverGmtMidnightAndSnapshotReadBack) {
    runCase("gmt_midnight", "UTC",
            {{{"2003-01-05", "2003-01-06"}, "expected-1"},
             {{"2003-01-06", "2003-01-06"}, "expected-2"}});
}

TEST_F(OutputRun, LocalMidnightStatusBlockEastOfGmt) {
    runCase("oslo_local_midnight", "Europe/Oslo", {{{"2003-01-05", "2003-01-05"}, "expected"}});
}

TEST_F(OutputRun, PeriodEndCutsRecordsOff) {
    runCase("period_end", "UTC", {{{"2003-01-05", "2003-01-05"}, "expected"}});
}

TEST_F(OutputRun, BackDatedBlockOfALaterRunIsAppended) {
    runCase("new_york_two_runs", "America/New_York",
            {{{"2003-01-05", "2003-01-05"}, "expected-1"},
             {{"2003-01-06", "2003-01-06"}, "expected-2"}});
}
