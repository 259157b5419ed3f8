// Event: order, equality, keys and the record line of the temporary store.
#include <gtest/gtest.h>

#include <functional>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

using Quelto::Event;

namespace {

// Fields other than time and type keep their defaults, so a test that sets nothing else works with
// an empty feature, user and host and zero counts.
Event makeEvent(int32_t time, Quelto::EventType type) {
    Event e;
    e.time = time;
    e.type = type;
    return e;
}

}  // namespace

// Reading a record keeps timeZone and written as they were (see ReadingKeepsTimeZoneAndWritten),
// so for an event read into a new Event these defaults are the values it ends up with.
TEST(Event, DefaultEventIsEmpty) {
    Event e;
    EXPECT_EQ(e.time, 0);
    EXPECT_EQ(e.timeZone, 0);
    EXPECT_EQ(e.endTime, 0);
    EXPECT_EQ(e.issued, 0u);
    EXPECT_EQ(e.used, 0);
    EXPECT_EQ(e.queued, 0);
    EXPECT_EQ(e.zeroCount, 0u);
    EXPECT_EQ(e.type, Quelto::UNDEF);
    EXPECT_EQ(e.source, Quelto::SRC_UNDEF);
    EXPECT_FALSE(e.written);
    EXPECT_TRUE(e.feature.empty() && e.version.empty() && e.vendor.empty() && e.user.empty() &&
                e.host.empty());
}

TEST(Event, CompareOrdersByTimeAndChangeBeforePollEnd) {
    struct Case {
        int32_t t1;
        Quelto::EventType a;
        int32_t t2;
        Quelto::EventType b;
        int expected;
    };
    // Time decides first, whatever the types. At equal times CHANGE goes before POLLEND, in
    // whichever order the two are given. An answer of 0 means that no order is set between the
    // two, not that they are equal: STATUS and POLLEND at time 10 give 0 although their types
    // differ.
    const Case cases[] = {
        {10, Quelto::STATUS, 11, Quelto::CHANGE, -1},
        {11, Quelto::POLLEND, 10, Quelto::CHANGE, 1},
        {10, Quelto::CHANGE, 10, Quelto::POLLEND, -1},
        {10, Quelto::POLLEND, 10, Quelto::CHANGE, 1},
        {10, Quelto::STATUS, 10, Quelto::POLLEND, 0},
        {10, Quelto::POLLEND, 10, Quelto::STATUS, 0},
        {10, Quelto::CHANGE, 10, Quelto::CHANGE, 0},
        {10, Quelto::POLLSTART, 10, Quelto::CHANGE, 0},
        // Signed comparison: a negative time is earlier.
        {-5, Quelto::STATUS, 3, Quelto::STATUS, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeEvent(c.t1, c.a).compare(makeEvent(c.t2, c.b)), c.expected)
            << c.t1 << "/" << c.a << " vs " << c.t2 << "/" << c.b;
    }
}

TEST(Event, EqualComparesOnlyTheIdentifyingFields) {
    Event base = makeEvent(100, Quelto::CHANGE);
    base.source = Quelto::SRC_ZDR;
    base.feature = "f";
    base.vendor = "v";
    base.user = "u";
    base.host = "h";
    base.used = 1;

    // The new values must differ from those of base (issued 7 against 0, version "9.9" against an
    // empty one), as setting a field to the value it already has would prove nothing.
    const std::vector<std::function<void(Event&)>> ignored = {
        [](Event& e) { e.version = "9.9"; }, [](Event& e) { e.issued = 7; },
        [](Event& e) { e.endTime = 55; },    [](Event& e) { e.zeroCount = 3; },
        [](Event& e) { e.timeZone = 60; },   [](Event& e) { e.written = true; },
    };
    for (size_t i = 0; i < ignored.size(); ++i) {
        // A fresh copy for each change: were the changes to add up, a failure could no longer be
        // put down to the one field whose index is printed.
        Event other = base;
        ignored[i](other);
        EXPECT_TRUE(base.equal(other)) << "ignored field #" << i;
    }
    const std::vector<std::function<void(Event&)>> compared = {
        [](Event& e) { e.time = 101; },
        [](Event& e) { e.type = Quelto::STATUS; },
        [](Event& e) { e.source = Quelto::SRC_POLL; },
        [](Event& e) { e.feature = "g"; },
        [](Event& e) { e.vendor = "w"; },
        [](Event& e) { e.user = "x"; },
        [](Event& e) { e.host = "y"; },
        [](Event& e) { e.used = 2; },
        [](Event& e) { e.queued = 1; },
    };
    for (size_t i = 0; i < compared.size(); ++i) {
        Event other = base;
        compared[i](other);
        EXPECT_FALSE(base.equal(other)) << "compared field #" << i;
    }
}

// usageKey has no time, so events of one user and host on a feature share it at any time. zeroKey
// is the same key with the time in front, which tells apart moments that usageKey joins.
TEST(Event, KeysJoinFieldsWithSemicolons) {
    Event e = makeEvent(1000, Quelto::CHANGE);
    e.feature = "f";
    e.vendor = "v";
    e.user = "u";
    e.host = "h";
    EXPECT_EQ(e.usageKey(), "f;v;u;h");
    EXPECT_EQ(e.featureKey(), "f;v");
    EXPECT_EQ(e.zeroKey(), "1000;f;v;u;h");
}

// The 13 fields in order are time, endTime, feature, version, vendor, issued, user, host, used,
// queued, type, source and zeroCount. The empty version keeps its place as ";;", and CHANGE and
// SRC_ZDR are written as the number 1. timeZone 60 and written leave no trace in the line.
TEST(Event, RecordLineOfOrdinaryEventIsPlain) {
    Event e = makeEvent(1041757200, Quelto::CHANGE);
    e.timeZone = 60;
    e.endTime = 1041757260;
    e.feature = "MATLAB";
    e.version = "";
    e.vendor = "MLM";
    e.issued = 10;
    e.user = "anna";
    e.host = "ws1";
    e.used = -1;
    e.source = Quelto::SRC_ZDR;
    e.zeroCount = 2;
    e.written = true;
    EXPECT_EQ(e.toRecord(), "1041757200;1041757260;MATLAB;;MLM;10;anna;ws1;-1;0;1;1;2");
}

// The texts hold the separator, the escape character itself, line ends and a NUL. A backslash
// followed by "s" must come back as those two characters, and a backslash that ends a field must
// not swallow the separator after it. The NUL text is built with its length of 8, since a plain
// literal would end at "nul".
TEST(Event, RecordLineRoundTripsAnyText) {
    const std::vector<std::string> texts = {
        "",
        "plain",
        "a;b",
        ";",
        "back\\slash",
        "\\s",
        "\\",
        "x\\",
        "line\nfeed",
        "cr\rhere",
        std::string("nul\0byte", 8),
        ";;\\\\;\n",
        "\x1C\x1A",
        "user@host",
        "with space",
    };
    for (const std::string& t : texts) {
        Event e = makeEvent(5, Quelto::STATUS);
        e.feature = t;
        e.version = t + "v";
        e.vendor = t;
        e.user = t;
        e.host = "h" + t;
        e.used = 3;
        e.queued = -2;
        e.source = Quelto::SRC_POLL;
        std::string line = e.toRecord();
        // A raw line feed would break the record in two for a reader that goes line by line.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        Event back;
        ASSERT_TRUE(back.fromRecord(line)) << line;
        EXPECT_TRUE(back.equal(e)) << line;
        // Checked by itself because equal() does not look at version.
        EXPECT_EQ(back.version, e.version);
        EXPECT_EQ(back.feature, t);
        EXPECT_EQ(back.host, "h" + t);
    }
}

TEST(Event, RecordLineFieldRules) {
    Event e;
    // 12 fields and an empty line are refused.
    EXPECT_FALSE(e.fromRecord("1;2;f;v;d;3;u;h;4;5;1;1"));
    EXPECT_FALSE(e.fromRecord(""));
    // An empty field after a final ";" is dropped: still 12 fields.
    EXPECT_FALSE(e.fromRecord("1;2;f;v;d;3;u;h;4;5;1;1;"));
    // Inner empty fields stay; fields after the 13th are ignored.
    ASSERT_TRUE(e.fromRecord("1;2;;;;3;;;4;5;1;1;6;extra;more"));
    EXPECT_EQ(e.feature, "");
    EXPECT_EQ(e.user, "");
    EXPECT_EQ(e.zeroCount, 6u);
    // Numbers as atoi reads them.
    ASSERT_TRUE(e.fromRecord(" 12abc;x;f;v;d;-1;u;h;+7; -3;2;3;0"));
    // Leading blanks are skipped and reading stops at the first character that is no digit: "
    // 12abc" gives 12, and "x" has no digits and gives 0. In the unsigned issued, -1 wraps to
    // 4294967295.
    EXPECT_EQ(e.time, 12);
    EXPECT_EQ(e.endTime, 0);
    EXPECT_EQ(e.issued, 4294967295u);
    EXPECT_EQ(e.used, 7);
    EXPECT_EQ(e.queued, -3);
    EXPECT_EQ(e.type, Quelto::STATUS);
    EXPECT_EQ(e.source, Quelto::SRC_NESK);
    // Absurd numbers are read without undefined behaviour.
    ASSERT_TRUE(e.fromRecord(
        "99999999999999999999999;-99999999999999999999;f;v;d;4294967295;u;h;2147483648;0;"
        "-1;77;4294967296"));
    // An unsigned field keeps 4294967295 although it does not fit an int32_t, and 4294967296 (2 to
    // the 32nd) wraps to 0. The out-of-range time, endTime and used must be accepted, but the
    // values they get are left open here.
    EXPECT_EQ(e.issued, 4294967295u);
    EXPECT_EQ(e.zeroCount, 0u);
}

TEST(Event, FieldsAreCutWhereverTheyFallInTheLine) {
    // Lines are searched for ";" sixteen bytes at a time: the separators fall on every
    // place of such a block, at its ends included, and lines end inside and after one.
    for (size_t shift = 0; shift < 34; ++shift) {
        // feature and user together are 33 characters long, so the separators between them move
        // one byte per round while the end of user stays put. Shift 0 gives an empty feature,
        // shift 33 an empty user. In every third round host holds a ";" of its own, which must not
        // cut the field.
        Event e = makeEvent(1078660800, Quelto::CHANGE);
        e.feature = std::string(shift, 'f');
        e.user = std::string(33 - shift, 'u');
        e.host = shift % 3 ? "h" : "h;x";
        e.zeroCount = static_cast<uint32_t>(shift);
        const std::string line = e.toRecord();
        Event back;
        ASSERT_TRUE(back.fromRecord(line)) << line;
        EXPECT_TRUE(back.equal(e)) << line;
        EXPECT_EQ(back.zeroCount, shift) << line;
        // Fields added after the 13th move the end of the line through the block without changing
        // what is read.
        ASSERT_TRUE(back.fromRecord(line + ";" + std::string(shift, 'x') + ";y")) << line;
        EXPECT_TRUE(back.equal(e)) << line;
        // Cutting after the last ";" takes zeroCount away: a line ending in ";7" then ends in ";",
        // which leaves 12 fields and is refused.
        EXPECT_FALSE(back.fromRecord(line.substr(0, line.rfind(';') + 1))) << line;
    }
}

// INT32_MIN takes 11 characters and UINT32_MAX 10, the longest texts these number types can have,
// so together with the escaped texts this is the hardest case for the room a record needs. type
// and source go through as plain numbers, even outside the named values.
TEST(Event, WidestNumbersAndEscapedTextsRoundTrip) {
    Event e = makeEvent(INT32_MIN, Quelto::CHANGE);
    e.endTime = INT32_MIN;
    e.issued = UINT32_MAX;
    e.used = INT32_MIN;
    e.queued = INT32_MIN;
    e.type = static_cast<Quelto::EventType>(INT32_MIN);
    e.source = static_cast<Quelto::EventSource>(INT32_MIN);
    e.zeroCount = UINT32_MAX;
    // Texts of nothing but escaped bytes take twice their length.
    e.feature = std::string(40, ';');
    e.user = std::string(33, '\\');
    e.host = std::string("\0\n\r;", 4);
    // appendRecord must add to what line already holds. The 25 characters compared are the "x" and
    // two numbers of 11 characters, each with its ";".
    std::string line = "x";
    e.appendRecord(line);
    EXPECT_EQ(line.substr(0, 25), "x-2147483648;-2147483648;");
    Event back;
    // The "x" has to go before reading, or the first field would have no leading number and time
    // would be read as 0.
    ASSERT_TRUE(back.fromRecord(line.substr(1)));
    EXPECT_TRUE(back.equal(e));
    // endTime, issued and zeroCount need checks of their own, as equal() ignores them.
    EXPECT_EQ(back.endTime, INT32_MIN);
    EXPECT_EQ(back.issued, UINT32_MAX);
    EXPECT_EQ(back.zeroCount, UINT32_MAX);
    EXPECT_EQ(back.host, e.host);
}

// The record carries neither timeZone nor written, so fromRecord leaves both alone. An Event used
// for one line after another therefore keeps the values set before the reading. The fresh event
// shows that nothing is taken over from source, the used one that nothing is reset.
TEST(Event, ReadingKeepsTimeZoneAndWritten) {
    Event source = makeEvent(42, Quelto::CHANGE);
    source.timeZone = 120;
    source.written = true;
    Event fresh;
    ASSERT_TRUE(fresh.fromRecord(source.toRecord()));
    EXPECT_EQ(fresh.timeZone, 0);
    EXPECT_FALSE(fresh.written);
    Event used;
    used.timeZone = -300;
    used.written = true;
    ASSERT_TRUE(used.fromRecord(source.toRecord()));
    EXPECT_EQ(used.timeZone, -300);
    EXPECT_TRUE(used.written);
}
