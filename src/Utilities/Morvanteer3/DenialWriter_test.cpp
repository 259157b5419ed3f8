// Denial writer: files per product and GMT day in time order, the rerun rules shared with
// the event archive files, refused names and records, failures, gzip and plain output.
#include "Utilities/Morvanteer3/DenialWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/BuilderTest.h"

using BuilderTest::BuilderRig;
using BuilderTest::TestLog;
using Quelto::DateTime;
using Quelto::DenialRecord;

namespace {

const long D = 1078617600;  // 2004-03-07T00:00:00Z
const long Day = 86400;

DenialRecord denial(long time, const std::string& product, const std::string& user,
                    DenialRecord::Kind kind = DenialRecord::DENIED) {
    DenialRecord d;
    d.time = time;
    d.product = product;
    d.vendor = "v";
    d.feature = "f";
    d.user = user;
    d.host = "h";
    d.kind = kind;
    d.reason = "Licensed number of users already reached. (-4,342)";
    return d;
}

// The record line expected for denial() with the same arguments; the empty field between host and
// kind is one that denial() leaves unset.
std::string line(long time, const std::string& product, const std::string& user) {
    return std::to_string(time) + ";" + product + ";v;f;" + user +
           ";h;;DENIED;Licensed number of users already reached. (-4,342)\n";
}

// The fixture shares its name with the class under test, which is therefore written
// Quelto::DenialWriter. The members must stay in this order: rig is built from log, and writer
// from rig. The writer holds references to the rig's settings, so the values assigned in SetUp
// reach it although it already exists.
class DenialWriter : public ::testing::Test {
  protected:
    TestLog log;
    BuilderRig rig{log.unit()};
    Quelto::DenialWriter writer{rig.settings, rig.access, rig.journal};

    void SetUp() override {
        ASSERT_TRUE(log.ready);
        rig.settings.archiveDir = "/archive/";
        rig.settings.periodStartGmt = DateTime(D);
        // The end is exclusive: the period covers 7 and 8 March, and D + 2 * Day is the first
        // second outside it.
        rig.settings.periodEndGmt = DateTime(D + 2 * Day);
    }

    std::string file(const std::string& date, const std::string& stamp,
                     const std::string& product) const {
        return "/archive/tessalin/" + date + "/DENIALS-" + stamp + "-" + product + ".in.gz";
    }
    // A missing file gives a marker text, so a comparison fails with a readable message.
    std::string text(const std::string& path) const {
        return rig.files.exists(path) ? rig.files.text(path) : "<missing>";
    }
};

TEST_F(DenialWriter, FilesPerProductAndGmtDayInTimeOrderWithTheEventFilesRerunRules) {
    const std::string before = file("2004/3/6", "20040306T000000Z", "p");
    const std::string day1 = file("2004/3/7", "20040307T000000Z", "p");
    const std::string day2 = file("2004/3/8", "20040308T000000Z", "p");
    const std::string other = file("2004/3/7", "20040307T000000Z", "q");
    rig.files.setFile(before, "from an earlier run\n");
    rig.files.setFile(day1, "stale\n");
    rig.files.setFile(day2, "stale\n");

    // The times are out of order on purpose, and each user name carries its offset from D. D - 3
    // falls on 6 March, before the period, and D + 2 * Day is exactly its end.
    for (long t : {D + 20, D + Day + 5, D + 10, D - 3, D + 2 * Day, D + 10})
        writer.saveDenial(denial(t, "p", "u" + std::to_string(t - D)));
    writer.saveDenial(denial(D + 1, "q", "x"));
    // Not writable in this format: dropped, the others stay.
    writer.saveDenial(denial(D + 2, "q", "semi;colon"));
    writer.writeDay();
    // The next day of the build adds to a file this run has written already.
    writer.saveDenial(denial(D + Day + 1, "p", "late"));
    writer.writeDay();
    writer.writeDay();  // nothing left: nothing written again

    // Emptied inside the period (time order, equal times as read), appended outside it.
    EXPECT_EQ(text(day1),
              line(D + 10, "p", "u10") + line(D + 10, "p", "u10") + line(D + 20, "p", "u20"));
    // The late denial has the earlier time but stands second, because sorting covers only what one
    // writeDay call collected. The stale text went at the first opening.
    EXPECT_EQ(text(day2), line(D + Day + 5, "p", "u86405") + line(D + Day + 1, "p", "late"));
    EXPECT_EQ(text(before), "from an earlier run\n" + line(D - 3, "p", "u-3"));
    EXPECT_EQ(text(other), line(D + 1, "q", "x"));
    // At or after the period's end nothing is written.
    EXPECT_FALSE(rig.files.exists(file("2004/3/9", "20040309T000000Z", "p")));
    // Nine denials were saved; the one at the period's end and the one with a semicolon in its
    // user are not written, which leaves seven.
    EXPECT_EQ(writer.records(), 7u);
    // Dropping a record that cannot be formatted does not make the build incomplete.
    EXPECT_FALSE(rig.journal.isIncomplete());
}

TEST_F(DenialWriter, RefusedProductsAndFailuresLeaveNoFile) {
    const std::string failing = file("2004/3/7", "20040307T000000Z", "p");
    // The product p is valid, so its denial gets as far as the write, which is made to fail; the
    // names below are refused before any file is opened.
    rig.files.failWrites(failing);
    for (const char* bad : {"../../escape", "a/b", ".."})
        writer.saveDenial(denial(D + 1, bad, "u"));
    writer.saveDenial(denial(D + 1, "p", "u"));
    writer.writeDay();
    // Any path left in the file system is a failure, including a partial file of the failed write.
    for (const std::string& p : rig.files.paths()) ADD_FAILURE() << "written: " << p;
    const std::string text = log.text();
    EXPECT_NE(text.find("Failed to write to output file \"" + failing + "\""), std::string::npos)
        << text;
    // The writer marks the build incomplete for the failed write; for a refused product it only
    // logs an error.
    EXPECT_TRUE(rig.journal.isIncomplete());
}

TEST_F(DenialWriter, GzipOrPlainOnTheDisk) {
    Quelto::RealFileSystem disk;
    Quelto::FileAccess diskAccess(disk, rig.journal);
    for (const bool compress : {true, false}) {
        // Each pass has its own directory, so the listing below must hold exactly one file.
        const std::string archive = log.dir / (compress ? "gz/" : "plain/");
        rig.settings.archiveDir = archive;
        rig.settings.compress = compress;
        Quelto::DenialWriter w(rig.settings, diskAccess, rig.journal);
        w.saveDenial(denial(D + 5, "p", "u", DenialRecord::UNSUPPORTED));
        w.writeDay();
        const std::string name =
            "DENIALS-20040307T000000Z-p.in" + std::string(compress ? ".gz" : "");
        EXPECT_EQ(disk.list(archive + "tessalin/2004/3/7/", "*.in*"), std::vector<std::string>{name});
        const std::string path = archive + "tessalin/2004/3/7/" + name;
        const std::string raw = Quelto::testutil::readFile(path);
        ASSERT_GE(raw.size(), 2u);
        // A gzip file starts with the bytes 1f 8b. Comparing with compress checks both ways:
        // present when compressed, absent when plain.
        EXPECT_EQ(raw[0] == '\x1f' && raw[1] == '\x8b', compress);
        // zlib's gzread passes a file without a gzip header through unchanged, so the same code
        // reads both outputs.
        gzFile f = gzopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        char buffer[512];
        const int n = gzread(f, buffer, sizeof buffer);
        gzclose(f);
        EXPECT_EQ(
            std::string(buffer, n > 0 ? n : 0),
            std::to_string(D + 5) +
                ";p;v;f;u;h;;UNSUPPORTED;Licensed number of users already reached. (-4,342)\n");
    }
}

}  // namespace
