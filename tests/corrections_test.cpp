// The corrections inside whole runs: the hand-made archive of tests/fixtures/corrections/
// is built once for every missing-checkout mode and once for every zero-duration mode, and
// the records of the users the modes concern are compared (the README derives them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EFixture.h"

using e2e::E2EFixture;
using e2e::RunResult;
typedef std::vector<std::string> Lines;

namespace {

std::string readRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

class CorrectionsRun : public E2EFixture {
  protected:
    void SetUp() override {
        E2EFixture::SetUp();
        const std::string from =
            std::string(NESK_SOURCE_DIR) + "/tests/fixtures/corrections/input/";
        for (const std::string& f : e2e::listTree(from))
            writeFile(archiveDir + f, readRaw(from + f));
    }

    // Builds the day with the given corrections settings; the records of `user` in the
    // event archive, each as "time used queued zeroCount type".
    Lines records(const std::string& key, const std::string& value, const std::string& user) {
        if (value.empty())
            conf.erase("nesk.corrections." + key);
        else
            conf["nesk.corrections." + key] = {"String", value};
        RunResult r = runNesk({"2003-01-05", "2003-01-05"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string text =
            e2e::readFile(pollerDir(2003, 1, 5) + "EVENTS-20030105T000000Z-cad.in.gz");
        EXPECT_FALSE(text.empty());
        Lines out;
        for (const std::string& line : e2e::lines(text)) {
            std::vector<std::string> f;
            std::stringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ';')) f.push_back(field);
            if (f.size() != 13) {
                ADD_FAILURE() << "bad record: " << line;
                continue;
            }
            if (f[7] == user)
                out.push_back(f[0] + " " + f[9] + " " + f[10] + " " + f[11] + " " + f[12]);
        }
        return out;
    }
};

TEST_F(CorrectionsRun, MissingOutModes) {
    struct Mode {
        const char* value;
        Lines ben;
    };
    const std::vector<Mode> modes = {
        {"max", {"1041753600 1 0 0 2", "1041757200 0 0 0 2"}},
        {"", {"1041753610 1 0 0 2", "1041757200 0 0 0 2"}},
        {"med", {"1041753610 1 0 0 2", "1041757200 0 0 0 2"}},
        {"min", {"1041757200 1 0 0 2", "1041757200 0 0 0 2"}},
        {"none", {}},
        {"ignore", {}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.value);
        EXPECT_EQ(records("missing-out", m.value, "ben"), m.ben);
    }
}

TEST_F(CorrectionsRun, CountZeroModes) {
    struct Mode {
        const char* value;
        Lines carl, dora;
    };
    const Lines carl = {"1041764400 1 0 0 2", "1041768000 0 0 0 2"};
    const std::vector<Mode> modes = {
        {"", carl, {"1041771600 1 0 0 2", "1041771600 0 0 0 2"}},
        {"count-one", carl, {"1041771600 1 0 0 2", "1041771601 0 0 0 2"}},
        {"count-all",
         {"1041764400 0 0 1 9", "1041764400 1 0 0 2", "1041768000 0 0 0 2"},
         {"1041771600 1 0 0 2", "1041771601 0 0 0 2"}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.value);
        EXPECT_EQ(records("count-zero-as-one", m.value, "carl"), m.carl);
        EXPECT_EQ(records("count-zero-as-one", m.value, "dora"), m.dora);
    }
}

// A poll too long to believe has its usage lines discarded; that it lists nobody must not
// give back the license of a user the server log shows holding it across the poll.
TEST_F(CorrectionsRun, TooLongPollResetsNobody) {
    writeFile(pollerDir(2003, 1, 5) + "LMSTAT-srv1-0830.in",
              "Type=flex\nTZ=0\nProduct=cad\nServer=srv1\nStart=1041755400\nEnd=1041756600\n"
              "FEATURES:\nsolver:1.0:cadd:4\nUSAGE:\nsolver:1.0:cadd:4:1:anna:ws01:0\n@END\n");
    writeFile(logInputDir(2003, 1, 5) + "srv1-2.in",
              "Type=zaldor\nTZ=0\nProduct=cad\nStart=1041724800\nDATA:\n"
              " 8:20:00 (cadd) OUT: \"solver\" erik@ws05\n"
              " 9:40:00 (cadd) IN: \"solver\" erik@ws05\n"
              "@END 1041800000\n");
    // With "min" a wrong give-back at the poll would stay visible: the later check-in would
    // then get a checkout of no length instead of ending the use begun at 08:20.
    EXPECT_EQ(records("missing-out", "min", "erik"),
              Lines({"1041754800 1 0 0 2", "1041759600 0 0 0 2"}));
}
