/*
 * Pins the exact text of a denial line, its reading back, and the refusals on both sides. Besides
 * the false result, the refusal tests check that the output line or the record keeps its earlier
 * content.
 */
#include "Archive/DenialRecord.h"

#include <gtest/gtest.h>

namespace Quelto {
namespace {

TEST(DenialRecordTest, FormatAndParseRoundTrip) {
    DenialRecord d;
    d.time = 1041940000;
    d.product = "alfcad";
    d.vendor = "alfd";
    d.feature = "alf_design";
    d.user = "miafoss";
    d.host = "ws-miafoss";
    d.requested = 2;
    // Holds a semicolon on purpose: it must stay part of the reason instead of starting another
    // field.
    d.reason = "Licensed number of users already reached. (-4,342); retry later";
    std::string line;
    ASSERT_TRUE(d.format(line));
    EXPECT_EQ(line,
              "1041940000;alfcad;alfd;alf_design;miafoss;ws-miafoss;2;DENIED;"
              "Licensed number of users already reached. (-4,342); retry later");
    DenialRecord back;
    ASSERT_TRUE(back.parse(line));
    EXPECT_EQ(back.time, d.time);
    EXPECT_EQ(back.user, "miafoss");
    EXPECT_EQ(back.requested, 2);
    EXPECT_EQ(back.kind, DenialRecord::DENIED);
    EXPECT_EQ(back.reason, d.reason);

    // The optional parts are now left out, so host and requested appear as two empty fields.
    // Reusing back shows that parse() overwrites the earlier count of 2 and the old reason.
    d.requested = -1;
    d.kind = DenialRecord::UNSUPPORTED;
    d.reason.clear();
    d.host.clear();
    ASSERT_TRUE(d.format(line));
    EXPECT_EQ(line, "1041940000;alfcad;alfd;alf_design;miafoss;;;UNSUPPORTED;");
    ASSERT_TRUE(back.parse(line));
    EXPECT_EQ(back.requested, -1);
    EXPECT_EQ(back.kind, DenialRecord::UNSUPPORTED);
    EXPECT_EQ(back.reason, "");
}

TEST(DenialRecordTest, FieldsThatCannotBeWrittenAreRefused) {
    DenialRecord base;
    base.time = 5;
    base.product = "p";
    base.vendor = "v";
    base.feature = "f";
    base.user = "u";
    std::string line = "unchanged";
    // Each pass spoils one field of a record that is otherwise writable; its empty host and
    // default requested of -1 are both allowed.
    for (int i = 0; i < 6; ++i) {
        DenialRecord d = base;
        if (i == 0) d.user = "a;b";
        if (i == 1) d.feature = "";
        if (i == 2) d.reason = "two\nlines";
        if (i == 3) d.requested = 0;
        // Far beyond 32 bits, so the time range check must stop it.
        if (i == 4) d.time = 1LL << 40;
        if (i == 5) d.host = "h\r";
        SCOPED_TRACE(i);
        EXPECT_FALSE(d.format(line));
        EXPECT_EQ(line, "unchanged");
    }
}

TEST(DenialRecordTest, DamagedLinesAreRejectedAndLeaveTheRecord) {
    // Each entry breaks one rule. The eleven-digit time fails on length before its value matters.
    // In the line with user "a;b" everything after it moves up one place, so "h" lands in the
    // requested field and fails as a number.
    const char* damaged[] = {
        "",
        "1041940000;p;v;f;u;h;1;DENIED",  // eight fields
        "x1041940000;p;v;f;u;h;1;DENIED;r",
        "99999999999;p;v;f;u;h;1;DENIED;r",
        "1041940000;;v;f;u;h;1;DENIED;r",
        "1041940000;p;v;f;;h;1;DENIED;r",
        "1041940000;p;v;f;u;h;0;DENIED;r",
        "1041940000;p;v;f;u;h;-2;DENIED;r",
        "1041940000;p;v;f;u;h;1;denied;r",
        "1041940000;p;v;f;a;b;h;1;DENIED;r",  // a user holding ';' shifts the fields
        "1041940000;p;v;f;u;h;1;DENIED;r\r",
        "01041940000;p;v;f;u;h;1;DENIED;r",  // numbers only as format() writes them
        "1041940000;p;v;f;u;h;02;DENIED;r",
    };
    for (const char* line : damaged) {
        SCOPED_TRACE(line);
        DenialRecord d;
        // A marker that would be lost if parse() assigned any user before finishing its checks.
        d.user = "kept";
        std::string why;
        EXPECT_FALSE(d.parse(line, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(d.user, "kept");
    }
}

}  // namespace
}  // namespace Quelto
