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

// Builds of some products share the archive: each removes only its own products' partial
// files, and a name it cannot tie to a product is left to a build of every product.
TEST(PartialSweep, ABuildOfSomeProductsRemovesOnlyTheirPartialFiles) {
    struct Case {
        const char* name;
        const char* product;  // nullptr: not a file the builder writes
    };
    const Case cases[] = {
        {".nesk-partial.EVENTS-20030106T000000Z-a.in.gz", "a"},
        {".nesk-partial.EVENTS-20030106T000000Z-a.in", "a"},
        {".nesk-partial.DENIALS-20030106T000000Z-b-x.in.gz", "b-x"},
        {".nesk-partial.LMSTAT-20030106T000000Z-a-NESK.in.gz", "a"},
        {".nesk-partial.LMSTAT-20030106T000000Z-a-NESK-NESK.in", "a-NESK"},
        {".nesk-partial..nesk-extended.EVENTS-20030106T000000Z-x-a.in.gz.record", "x-a"},
        {".nesk-partial.EVENTS-20030106T000000Z-.in.gz", nullptr},
        {".nesk-partial.EVENTS-2003010T000000Z-a.in.gz", nullptr},
        {".nesk-partial.LMSTAT-20030106T000000Z-a.in.gz", nullptr},
        {".nesk-partial.LMSTAT-a-20030106T0600Z.in.gz", nullptr},
        {".nesk-partial.EVENTS-20030106T000000Z-a.txt", nullptr},
        {"EVENTS-20030106T000000Z-a.in.gz", nullptr},
    };
    for (const Case& c : cases) {
        std::string product;
        const bool known = Quelto::PartialSweep::productOf(c.name, product);
        EXPECT_EQ(known, c.product != nullptr) << c.name;
        if (known && c.product) {
            EXPECT_EQ(product, c.product) << c.name;
        }
    }

    tu::TestTempDir dir;
    Quelto::RealFileSystem fs;
    const std::string day = dir / "archive/tessalin/2003/1/6/";
    ASSERT_TRUE(fs.makeDirectories(day));
    const long jan6 = 1041811200;
    for (const Case& c : cases) tu::writeFile(day + c.name, "x");
    const auto onlyA = [](const std::string& product) { return product == "a"; };
    EXPECT_EQ(Quelto::PartialSweep::sweep(fs, dir / "archive/", jan6, jan6 + 86400, onlyA), 3);
    for (const Case& c : cases) {
        const bool mine = c.product && std::string(c.product) == "a";
        EXPECT_EQ(tu::fileExists(day + c.name), !mine) << c.name;
    }
}
