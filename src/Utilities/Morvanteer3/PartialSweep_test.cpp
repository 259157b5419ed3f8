// The sweep of half-written files: only names with the partial prefix in the day
// directories of the span go; records, archive files, the importers' temporary files, days
// outside the span and anything outside the day directories stay.
#include "Utilities/Morvanteer3/PartialSweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "File/TestTempDir.h"

namespace tu = Quelto::testutil;

TEST(PartialSweep, RemovesOnlyPartialFilesOfTheSpansDayDirectories) {
    tu::TestTempDir dir;
    Quelto::RealFileSystem fs;
    const std::string archive = dir / "archive/";
    const long jan5 = 1041724800;  // 2003-01-05T00:00:00Z
    const std::vector<std::string> gone = {
        "tessalin/2003/1/5/.nesk-partial.EVENTS-20030105T000000Z-a.in.gz",
        "tessalin/2003/1/6/.nesk-partial.EVENTS-20030106T000000Z-a.in.gz",
        "tessalin/2003/1/6/.nesk-partial..nesk-extended.EVENTS-20030106T000000Z-a.in.gz.record",
        "tessalin/2003/1/6/.nesk-partial.LMSTAT-20030106T000000Z-a-NESK.in.gz",
    };
    const std::vector<std::string> kept = {
        "tessalin/2003/1/6/EVENTS-20030106T000000Z-a.in.gz",
        "tessalin/2003/1/6/.nesk-extended.EVENTS-20030106T000000Z-a.in.gz.record",
        "tessalin/2003/1/6/.neskimport_ab12cd",
        "tessalin/2003/1/6/x.nesk-partial.y",
        "tessalin/2003/1/4/.nesk-partial.before-the-span",
        "tessalin/2003/1/7/.nesk-partial.after-the-span",
        "tessalin/2003/1/.nesk-partial.not-a-day-file",
        "zaldor2/2003/1/6/.nesk-partial.input",
        ".nesk-partial.top",
    };
    for (const std::vector<std::string>* list : {&gone, &kept})
        for (const std::string& f : *list) {
            ASSERT_TRUE(fs.makeDirectories(archive + f.substr(0, f.rfind('/') + 1)));
            tu::writeFile(archive + f, "x");
        }
    // A directory under the prefix with something in it is not a partial file.
    const std::string busyDir = archive + "tessalin/2003/1/6/.nesk-partial.dir/";
    ASSERT_TRUE(fs.makeDirectories(busyDir));
    tu::writeFile(busyDir + "inside", "x");

    EXPECT_EQ(Quelto::PartialSweep::sweep(fs, archive, jan5, jan5 + 2 * 86400), 4);
    for (const std::string& f : gone) EXPECT_FALSE(tu::fileExists(archive + f)) << f;
    for (const std::string& f : kept) EXPECT_TRUE(tu::fileExists(archive + f)) << f;
    EXPECT_TRUE(tu::fileExists(busyDir + "inside"));
    EXPECT_EQ(Quelto::PartialSweep::sweep(fs, archive, jan5, jan5 + 2 * 86400), 0);
    EXPECT_EQ(Quelto::PartialSweep::sweep(fs, dir / "missing/", jan5, jan5 + 86400), 0);
}
