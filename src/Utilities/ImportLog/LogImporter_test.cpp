/*
 * Tests LogImporter from end to end: a small debug log is written to a temporary directory,
 * import() runs it through a new reader, tracker and importer, and tree() reads the resulting
 * archive back as a map from path to decompressed content. Whole archives can then be compared,
 * which is how repeated, growing and resumed imports are shown to give the same files as a single
 * import. The remaining tests feed garbage, a cut gzip file and an archive holding a foreign file,
 * and check flags and counters as well as what is left on disk.
 */
#include "Utilities/ImportLog/LogImporter.h"

#include <ftw.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

// Every file below `dir`, decompressed, by path relative to it.
std::map<std::string, std::string> tree(const std::string& dir) {
    // nftw hands its callback no user pointer, and a lambda that captures cannot become the plain
    // function pointer it wants, so the target map and the prefix length travel through statics.
    // Both are set anew on each call; two calls at the same time would mix their results.
    static std::map<std::string, std::string>* out;
    static size_t prefix;
    std::map<std::string, std::string> result;
    out = &result;
    // The extra 1 drops the slash after `dir`, which must therefore come without a trailing one:
    // for "/tmp/x" the prefix is 7 and "/tmp/x/zaldor2/f" becomes "zaldor2/f".
    prefix = dir.size() + 1;
    nftw(
        dir.c_str(),
        [](const char* p, const struct stat*, int type, struct FTW*) {
            if (type == FTW_F) (*out)[std::string(p).substr(prefix)] = testutil::readGzip(p);
            return 0;
        },
        16, FTW_PHYS);
    return result;
}

struct Outcome {
    LogImporter::Stats stats;
    LogImporter::Resume resume;
    bool ok;
    bool inputFailed, writeFailed;
};

// Acts as one run of the program: nothing carries over from an earlier call but the archive on
// disk and, through `from`, the resume point. The checks are EXPECT because ASSERT works only in
// functions returning void.
Outcome import(const std::string& archive, const std::string& log, const char* zoneName = "UTC",
               const LogImporter::Resume* from = nullptr) {
    ZoneOffsets zone;
    std::string why;
    EXPECT_TRUE(ZoneOffsets::locate(zoneName, zone, why));
    ArchiveLayout layout(archive);
    LineReader reader;
    EXPECT_TRUE(reader.open(log, why)) << why;
    LogDateTracker tracker(zone);
    // Offset and clock state belong together: a run that starts in mid-log does not read the
    // opening date line again, so the restored state has to date what follows.
    if (from) {
        EXPECT_TRUE(reader.seek(from->offset, why)) << why;
        tracker.setState(from->state);
    }
    LogImporter importer(layout, "prod");
    Outcome r;
    r.ok = importer.run(reader, tracker, r.stats, r.resume);
    r.inputFailed = importer.inputFailed;
    r.writeFailed = importer.writeFailed;
    return r;
}

// Three GMT days; two lines in one second; a second line twice; a line without time.
const std::string Log =
    "22:00:00 (lmgrd) FlexNet Licensing (v11) started on h (linux) (8/1/2022)\n"
    "22:00:01 (vd) OUT: \"f\" ann@h1\n"
    "22:00:01 (vd) OUT: \"f\" ann@h1\n"
    "23:59:59 (vd) OUT: \"g\" bob smith@h2\n"
    "   a line without a clock time\n"
    " 0:00:00 (vd) IN: \"f\" ann@h1\n"
    "12:00:00 (vd) TIMESTAMP 8/2/2022\n"
    " 3:00:00 (vd) IN: \"g\" bob smith@h2\n"
    " 3:00:00 (vd) IN: \"f\" ann@h1\n";

TEST(LogImporterTest, ImportingAgainChangesNothingAndALongerCopyAddsTheRest) {
    TestTempDir dir;
    const std::string archive = dir / "a", whole = dir / "whole", part = dir / "part";
    mkdir(archive.c_str(), 0755);
    testutil::writeFile(whole, Log);
    // The part is the first five lines: four dated 8/1 and the one without a clock time.
    testutil::writeFile(part, Log.substr(0, Log.find(" 0:00:00")));
    Outcome first = import(archive, part);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.stats.days.size(), 1u);
    Outcome second = import(archive, whole);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.stats.dated, 8u);
    EXPECT_EQ(second.stats.untimed, 1u);
    // Eight dated lines less the four already there from the first import.
    EXPECT_EQ(second.stats.added, 4u);
    auto grown = tree(archive);

    TestTempDir fresh;
    import(fresh.path(), whole);
    EXPECT_EQ(tree(fresh.path()), grown);
    Outcome again = import(archive, whole);
    EXPECT_EQ(again.stats.added, 0u);
    EXPECT_EQ(tree(archive), grown);

    ASSERT_EQ(grown.size(), 3u);
    // Both equal 22:00:01 lines must survive the merge. Start is the first line's second, and @END
    // is the next midnight, 7200 seconds later, because the log goes on past that day.
    EXPECT_EQ(grown["zaldor2/2022/8/1/prod-20220801T000000Z.in.gz"],
              "Type=zaldor\nTZ=0\nProduct=prod\nStart=1659391200\nDATA:\n"
              "22:00:00 (lmgrd) FlexNet Licensing (v11) started on h (linux) (8/1/2022)\n"
              "22:00:01 (vd) OUT: \"f\" ann@h1\n22:00:01 (vd) OUT: \"f\" ann@h1\n"
              "23:59:59 (vd) OUT: \"g\" bob smith@h2\n@END 1659398400\n");
    // The log ends on the third day: that day's slice ends at its last line.
    EXPECT_NE(grown["zaldor2/2022/8/3/prod-20220803T000000Z.in.gz"].find("@END 1659495600\n"),
              std::string::npos);
}

// Madrid is two hours ahead of GMT in August, so "0:00:00" on 8/2 is 22:00 GMT on 8/1 and belongs
// in that day's slice. A cut between the two equal 22:00:01 lines is the delicate one: the second
// run reads that second again and must end with two lines, not one or three.
TEST(LogImporterTest, GoingOnFromTheResumePointAtAnyCutGivesTheFilesOfOneImport) {
    TestTempDir ref;
    const std::string whole = ref / "log";
    testutil::writeFile(whole, Log);
    mkdir((ref / "a").c_str(), 0755);
    import(ref / "a", whole, "Europe/Madrid");
    const auto expected = tree(ref / "a");
    // Every line boundary, and a few bytes into every line (a line still being written).
    std::vector<size_t> cuts = {0, Log.size()};
    for (size_t nl = Log.find('\n'); nl != std::string::npos; nl = Log.find('\n', nl + 1)) {
        cuts.push_back(nl + 1);
        // After the last line feed nl + 4 lies past the end, hence the cap.
        cuts.push_back(std::min(nl + 4, Log.size()));
    }
    for (size_t cut : cuts) {
        TestTempDir dir;
        const std::string log = dir / "log";
        testutil::writeFile(log, Log.substr(0, cut));
        mkdir((dir / "arch").c_str(), 0755);
        Outcome first = import(dir / "arch", log, "Europe/Madrid");
        // Same path, longer content: the log grows between the runs as a live one does.
        testutil::writeFile(log, Log);
        import(dir / "arch", log, "Europe/Madrid", &first.resume);
        EXPECT_EQ(tree(dir / "arch"), expected) << "cut at byte " << cut;
    }
}

TEST(LogImporterTest, GarbageAndBinaryInputWriteNothing) {
    TestTempDir dir;
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(random() & 0xFF);
    testutil::writeFile(dir / "binary", bytes);
    testutil::writeFile(dir / "text",
                        "hello\n12:00 (x) no seconds\n99:00:00 (x) TIMESTAMP 1/1/2020\n");
    mkdir((dir / "a").c_str(), 0755);
    for (const char* name : {"binary", "text"}) {
        Outcome r = import(dir / "a", dir / name);
        // Undatable input is no failure for run(); only the counters tell of it.
        EXPECT_TRUE(r.ok) << name;
        EXPECT_EQ(r.stats.dated, 0u) << name;
        EXPECT_GT(r.stats.untimed + r.stats.longLines + r.stats.undated, 0u) << name;
    }
    EXPECT_TRUE(tree(dir / "a").empty());
}

TEST(LogImporterTest, ACutGzipLogImportsTheLinesBeforeTheCutAndFails) {
    TestTempDir dir;
    std::string log = "10:00:00 (lmgrd) TIMESTAMP 8/1/2022\n";
    // Minutes run from 10 to 39, so they need no zero padding, the clock never goes back and all
    // 30001 lines stay on one day.
    for (int i = 0; i < 30000; ++i)
        log += "10:" + std::to_string(10 + i / 1000 % 50) + ":00 (vd) OUT: \"f" +
               std::to_string(i) + "\" u@h\n";
    testutil::writeGzip(dir / "log.gz", log);
    std::string packed = testutil::readFile(dir / "log.gz");
    testutil::writeFile(dir / "cut.gz", packed.substr(0, packed.size() / 2));
    mkdir((dir / "a").c_str(), 0755);
    Outcome r = import(dir / "a", dir / "cut.gz");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.inputFailed);
    // The bounds are loose because how many lines half the packed bytes yield depends on the
    // compressor.
    EXPECT_GT(r.stats.dated, 1000u);
    EXPECT_LT(r.stats.dated, 30001u);
    EXPECT_EQ(tree(dir / "a").size(), 1u);
}

TEST(LogImporterTest, ASliceItCannotReadIsLeftAlone) {
    TestTempDir dir;
    testutil::writeFile(dir / "log", Log);
    const std::string day = dir / "a/zaldor2/2022/8/2";
    ASSERT_EQ(std::system(("mkdir -p " + day).c_str()), 0);
    testutil::writeFile(day + "/prod-20220802T000000Z.in.gz", "someone else's file\n");
    Outcome r = import(dir / "a", dir / "log");
    EXPECT_TRUE(r.writeFailed);
    auto files = tree(dir / "a");
    EXPECT_EQ(files["zaldor2/2022/8/2/prod-20220802T000000Z.in.gz"], "someone else's file\n");
    EXPECT_EQ(files.size(), 3u);  // the other two days are written
}

}  // namespace
}  // namespace Quelto
