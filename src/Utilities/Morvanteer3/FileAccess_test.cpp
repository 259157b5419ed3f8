// The builder's file access over the disk: plain and gzip lines, blank lines, the end of
// a file, a missing file; and a read failure in the middle of a file (in memory).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/FileAccess.h"

using BuilderTest::BuilderRig;
using BuilderTest::TestLog;

namespace {

class FileAccessTest : public ::testing::Test {
  protected:
    // The order of these members matters, since they are built as declared: dir and rig take their
    // values from log, and access keeps references to disk and to the rig's journal.
    TestLog log;
    const std::string dir = log.dir.path();
    BuilderRig rig{log.unit()};
    Quelto::RealFileSystem disk;
    Quelto::FileAccess access{disk, rig.journal};

    // A fatal failure here keeps the test body from running without a usable log.
    void SetUp() override { ASSERT_TRUE(log.ready); }
    std::string logText() const { return log.text(); }
    // The first line of each file-access error in the log (what a search for errors shows).
    std::vector<std::string> errorLines() const {
        std::vector<std::string> found;
        const std::string text = logText();
        size_t at = 0;
        // Each hit is widened to the line around it. For a hit on the first line begin is npos,
        // and begin + 1 wraps to 0, so the length still comes out right. The search goes on from
        // the line's end, so a line with two marks is listed once.
        while ((at = text.find("(23.27.03)", at)) != std::string::npos) {
            const size_t begin = text.rfind('\n', at);
            const size_t end = text.find('\n', at);
            found.push_back(text.substr(begin == std::string::npos ? 0 : begin + 1,
                                        end == std::string::npos ? std::string::npos
                                                                 : end - (begin + 1)));
            at = end == std::string::npos ? text.size() : end;
        }
        return found;
    }
};

}  // namespace

TEST_F(FileAccessTest, ReadLineSkipsBlankLinesAndTrims) {
    std::string path = dir + "/in/plain.in";
    std::string gzPath = dir + "/in/packed.in.gz";
    // An ofstream does not create missing directories, so this opening has to come before the
    // files are written.
    ASSERT_TRUE(access.openFile(path, false) != nullptr);  // creates the directory
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        // Of these lines two are left: the "\r" goes with the blanks around "first line", and the
        // last three blanks, which no line feed ends, count as a blank line.
        f << "\n   \n  first line  \r\n\t\nsecond\n   ";
    }
    {
        gzFile g = gzopen(gzPath.c_str(), "wb");
        ASSERT_NE(g, nullptr);
        // "three" has no line feed after it and must still be returned.
        gzputs(g, "one\n\n  two  \nthree");
        gzclose(g);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {path, {"first line", "second"}},
        {gzPath, {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Quelto::InputFile> file = access.openFile(c.first);
        ASSERT_TRUE(file != nullptr) << c.first;
        std::vector<std::string> got;
        std::string line;
        while (access.readLine(*file, line)) got.push_back(line);
        EXPECT_EQ(got, c.second) << c.first;
        EXPECT_FALSE(access.readLine(*file, line));
    }
    // Reaching the end of either file is not an error.
    EXPECT_EQ(logText().find("(23.27.03)"), std::string::npos) << logText();

    std::string blank = dir + "/in/blank.in";
    {
        std::ofstream f(blank);
        f << "  \n\n \t \n";
    }
    std::string line;
    // The temporary file lives until the end of the full expression, so the reference readLine
    // gets stays valid during the call.
    EXPECT_FALSE(access.readLine(*access.openFile(blank), line));
    // This has to stand before the missing file is opened, which sets the mark.
    EXPECT_FALSE(rig.journal.isIncomplete());

    EXPECT_TRUE(access.openFile(dir + "/in/missing.in") == nullptr);
    ASSERT_EQ(errorLines().size(), 1u) << logText();
    EXPECT_NE(errorLines()[0].find("\"" + dir + "/in/missing.in\": "), std::string::npos)
        << errorLines()[0];
    EXPECT_TRUE(rig.journal.isIncomplete());
}

TEST_F(FileAccessTest, ReadFailureIsLoggedAndEndsTheFile) {
    rig.files.setFile("/in/cut.in", "one\ntwo\n");
    rig.files.failReads("/in/cut.in");
    std::unique_ptr<Quelto::InputFile> file = rig.access.openFile("/in/cut.in");
    ASSERT_TRUE(file != nullptr);
    std::vector<std::string> got;
    std::string line;
    while (rig.access.readLine(*file, line)) got.push_back(line);
    // Both lines arrive before the failure. readLine answers false for a failure as it does at the
    // end of a file, so the log is what tells the two apart.
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(rig.access.readLine(*file, line));  // closed: no second report

    rig.files.refuse("/out/refused.in");
    EXPECT_TRUE(rig.access.openFile("/out/refused.in", false) == nullptr);
    EXPECT_TRUE(rig.journal.isIncomplete());
    // Each failure's first line names its file.
    const std::vector<std::string> errors = errorLines();
    // One error for the failed read and one for the refused opening; a second report from the
    // closed file would make three.
    ASSERT_EQ(errors.size(), 2u) << logText();
    EXPECT_NE(errors[0].find("File access failed: \"/in/cut.in\": "), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("File access failed: \"/out/refused.in\": "), std::string::npos)
        << errors[1];
}
