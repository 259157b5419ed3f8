/*
 * Pins the exact strings that exceptions render to, since module numbers, table texts and
 * separators all meet in them. The cases go through the public interface of the base class and its
 * subclasses. They cover the location trail, codes on both sides of a table's end, and copying.
 */
#include "Exception/Exception.h"

#include <gtest/gtest.h>

#include "Exception/ConfigException.h"
#include "Exception/FileException.h"
#include "Exception/IPCException.h"
#include "Exception/TimeException.h"

using namespace Quelto;

// One location comes from the constructor and one from addLocation; both lose directory and
// suffix, and the constructor's comes first.
TEST(Exception, DetailedMessageHasDescriptionAndTrail) {
    FileException e(FileException::FL_CANNOT_OPEN, "x", "/src/File/FilePlain.cpp", 12);
    e.addLocation("NESK.cpp", 40);
    EXPECT_EQ(e.getDetailedMessage(),
              "File: File cannot be opened. (Code: 41.5)\n"
              "  >  (x)\n"
              "  >  FilePlain.(12) - NESK.(40)");
}

// Code 27 is the last entry of the file table and 28 the first number past it. The time codes 11
// and -1 check the upper and lower bound in the same way.
TEST(Exception, RendersEveryFamilyAndUnknownCodes) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Exception().getMessage(), "Exception: Unknown error (Code: 44.0)"},
        {Exception(7).getMessage(), "Exception: Unknown error (Code: 44.7)"},
        {TimeException(11).getMessage(), "Time: Unknown error (Code: 4.11)"},
        {TimeException(-1).getMessage(), "Time: Unknown error (Code: 4.-1)"},
        {TimeException(TimeException::TM_INPUT).getMessage(),
         "Time: Illegal input format. (Code: 4.10)"},
        {FileException(FileException::FL_ERROR).getMessage(),
         "File: An error occured. (No changes made.) (Code: 41.27)"},
        {FileException(28).getMessage(), "File: Unknown error (Code: 41.28)"},
        {ConfigException(ConfigException::CF_CONF).getMessage(),
         "Configuration: Error in conf file. (Code: 1.1)"},
        {IPCException(IPCException::IC_CANNOT_SEND).getMessage(),
         "IPC: Unable to send message. (Code: 4.5)"},
        {Exception().getDetailedMessage(), "Exception: Unknown error (Code: 44.0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Exception, AddLocationRules) {
    Exception e;
    e.addLocation("", 3);
    EXPECT_TRUE(e.getLocations().empty());
    e.addLocation("Makefile", 1);
    // Both kinds of slash separate directories, and the last dot decides the cut, so "c.tar.gz"
    // loses just "gz".
    e.addLocation("a/b\\c.tar.gz", 2);
    ASSERT_EQ(e.getLocations().size(), 2u);
    EXPECT_EQ(e.getLocations()[0].file, "Makefile");
    EXPECT_EQ(e.getLocations()[1].file, "c.tar.");
    EXPECT_EQ(e.getDetailedMessage(),
              "Exception: Unknown error (Code: 44.0)\n  >  Makefile(1) - c.tar.(2)");
}

// The copy has the derived type. Copying into a plain Exception would slice off the overrides and
// render with module 44.
TEST(Exception, CopyKeepsCodeDescriptionAndTrailAndPolymorphicText) {
    TimeException t(TimeException::TM_YEAR, "1969", "DateTime.cpp", 5);
    Exception& base = t;
    TimeException copy(t);
    EXPECT_EQ(copy.getDetailedMessage(), base.getDetailedMessage());
    EXPECT_EQ(base.getModule(), 4);
    EXPECT_EQ(base.getDetailedCode(), "4.5");
}
