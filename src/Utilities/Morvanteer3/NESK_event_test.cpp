// Event model, record line, feature table, product-name check, command-line dates, day
// bounds and dump lines of the builder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "Exception/TimeException.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::DateT;
using Quelto::DateTime;
using Quelto::NESK;
using Quelto::TimeException;
// Feeds small hand-made events, record lines, names, dates and time zones to the builder and
// compares the results with values worked out by hand. Most tests walk a table of cases and print
// the failing row, so a new case usually needs just a new row. Events start from the default
// constructor or makeEvent, which leaves unset fields at their defaults. The day-bound tests
// change the process-wide TZ and DateTime's current zone, and both must be put back before the
// next test runs.
typedef NESK::Event Event;

namespace {

Event makeEvent(int32_t time, NESK::EventType type) {
    Event e;
    e.time = time;
    e.type = type;
    return e;
}

// Sets TZ for the lifetime of the object.
class ScopedTZ {
  public:
    // Copies the old value into a string, because the text getenv points to may change once setenv
    // runs. The tzset call makes the C library take up the new zone at once.
    explicit ScopedTZ(const char* tz) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Restores the zone on leaving the scope, so the next table row or test starts from the
    // environment it would have had anyway.
    ~ScopedTZ() {
        if (hadOld)
            setenv("TZ", oldValue.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Tells an unset TZ from one set to an empty text; the two need different calls to restore.
    bool hadOld;
    std::string oldValue;
};

}  // namespace

TEST(NESKEvent, DefaultEventIsEmpty) {
    Event e;
    EXPECT_EQ(e.time, 0);
    EXPECT_EQ(e.timeZone, 0);
    EXPECT_EQ(e.endTime, 0);
    EXPECT_EQ(e.issued, 0u);
    EXPECT_EQ(e.used, 0);
    EXPECT_EQ(e.queued, 0);
    EXPECT_EQ(e.zeroCount, 0u);
    EXPECT_EQ(e.type, NESK::UNDEF);
    EXPECT_EQ(e.source, NESK::SRC_UNDEF);
    EXPECT_FALSE(e.written);
    EXPECT_TRUE(e.feature.empty() && e.version.empty() && e.vendor.empty() && e.user.empty() &&
                e.host.empty());
}

TEST(NESKEvent, CompareOrdersByTimeAndChangeBeforePollEnd) {
    struct Case {
        int32_t t1;
        NESK::EventType a;
        int32_t t2;
        NESK::EventType b;
        int expected;
    };
    // Only the pair CHANGE and POLLEND is ordered at equal times, in both directions. Other types
    // at the same time give 0, which means "no order between them" and not that the events are
    // equal.
    const Case cases[] = {
        {10, NESK::STATUS, 11, NESK::CHANGE, -1},
        {11, NESK::POLLEND, 10, NESK::CHANGE, 1},
        {10, NESK::CHANGE, 10, NESK::POLLEND, -1},
        {10, NESK::POLLEND, 10, NESK::CHANGE, 1},
        {10, NESK::STATUS, 10, NESK::POLLEND, 0},
        {10, NESK::POLLEND, 10, NESK::STATUS, 0},
        {10, NESK::CHANGE, 10, NESK::CHANGE, 0},
        {10, NESK::POLLSTART, 10, NESK::CHANGE, 0},
        // Signed comparison: a negative time is earlier.
        {-5, NESK::STATUS, 3, NESK::STATUS, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeEvent(c.t1, c.a).compare(makeEvent(c.t2, c.b)), c.expected)
            << c.t1 << "/" << c.a << " vs " << c.t2 << "/" << c.b;
    }
}

TEST(NESKEvent, EqualComparesOnlyTheIdentifyingFields) {
    Event base = makeEvent(100, NESK::CHANGE);
    base.source = NESK::SRC_ZDR;
    base.feature = "f";
    base.vendor = "v";
    base.user = "u";
    base.host = "h";
    base.used = 1;

    // Each function changes one field to a value that differs from base, so a failure points at
    // the single field that equal should have left out.
    const std::vector<std::function<void(Event&)>> ignored = {
        [](Event& e) { e.version = "9.9"; }, [](Event& e) { e.issued = 7; },
        [](Event& e) { e.endTime = 55; },    [](Event& e) { e.zeroCount = 3; },
        [](Event& e) { e.timeZone = 60; },   [](Event& e) { e.written = true; },
    };
    for (size_t i = 0; i < ignored.size(); ++i) {
        Event other = base;
        ignored[i](other);
        EXPECT_TRUE(base.equal(other)) << "ignored field #" << i;
    }
    // The counterpart: one change in any of these nine fields must make the events differ. The
    // queued count is 0 in base, so 1 is a real change.
    const std::vector<std::function<void(Event&)>> compared = {
        [](Event& e) { e.time = 101; },
        [](Event& e) { e.type = NESK::STATUS; },
        [](Event& e) { e.source = NESK::SRC_POLL; },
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

TEST(NESKEvent, KeysJoinFieldsWithSemicolons) {
    Event e = makeEvent(1000, NESK::CHANGE);
    e.feature = "f";
    e.vendor = "v";
    e.user = "u";
    e.host = "h";
    EXPECT_EQ(e.usageKey(), "f;v;u;h");
    EXPECT_EQ(e.featureKey(), "f;v");
    // The time goes in front of the usage key, so the same user and feature at two times give two
    // different keys.
    EXPECT_EQ(e.zeroKey(), "1000;f;v;u;h");
}

TEST(NESKEvent, RecordLineOfOrdinaryEventIsPlain) {
    Event e = makeEvent(1041757200, NESK::CHANGE);
    // Time zone and written flag get values other than their defaults to show that neither reaches
    // the record line.
    e.timeZone = 60;
    e.endTime = 1041757260;
    e.feature = "MATLAB";
    e.version = "";
    e.vendor = "MLM";
    e.issued = 10;
    e.user = "anna";
    e.host = "ws1";
    e.used = -1;
    e.source = NESK::SRC_ZDR;
    e.zeroCount = 2;
    e.written = true;
    // The empty version leaves two semicolons side by side. The tail reads used -1, queued 0, type
    // 1 (CHANGE), source 1 (SRC_ZDR), zero count 2.
    EXPECT_EQ(e.toRecord(), "1041757200;1041757260;MATLAB;;MLM;10;anna;ws1;-1;0;1;1;2");
}

TEST(NESKEvent, RecordLineRoundTripsAnyText) {
    // The hard cases are texts that look like escapes already: a backslash followed by "s" must
    // not come back as ";", and a final backslash must not swallow the separator after it. The
    // text with a NUL gives its length, 8, since a plain literal would end at the NUL.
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
        Event e = makeEvent(5, NESK::STATUS);
        e.feature = t;
        e.version = t + "v";
        e.vendor = t;
        e.user = t;
        e.host = "h" + t;
        e.used = 3;
        e.queued = -2;
        e.source = NESK::SRC_POLL;
        std::string line = e.toRecord();
        // save ends each record with a line feed and load reads one line, so a raw line feed
        // inside a field would split the record in two.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        Event back;
        ASSERT_TRUE(back.fromRecord(line)) << line;
        EXPECT_TRUE(back.equal(e)) << line;
        // The version is compared separately because equal leaves it out.
        EXPECT_EQ(back.version, e.version);
        EXPECT_EQ(back.feature, t);
        EXPECT_EQ(back.host, "h" + t);
    }
}

TEST(NESKEvent, RecordLineFieldRules) {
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
    // 12abc" gives 12, and "x" gives 0.
    EXPECT_EQ(e.time, 12);
    EXPECT_EQ(e.endTime, 0);
    // The text "-1" is read as a signed 64-bit number and then cut to its low 32 bits, which are
    // all ones.
    EXPECT_EQ(e.issued, 4294967295u);
    EXPECT_EQ(e.used, 7);
    EXPECT_EQ(e.queued, -3);
    EXPECT_EQ(e.type, NESK::STATUS);
    EXPECT_EQ(e.source, NESK::SRC_NESK);
    // Absurd numbers are read without undefined behaviour.
    ASSERT_TRUE(e.fromRecord(
        "99999999999999999999999;-99999999999999999999;f;v;d;4294967295;u;h;2147483648;0;"
        "-1;77;4294967296"));
    EXPECT_EQ(e.issued, 4294967295u);
    // 4294967296 is 2 to the power 32; its low 32 bits are zero, so the count becomes 0 and does
    // not stick at the maximum.
    EXPECT_EQ(e.zeroCount, 0u);
}

// fromRecord sets just the thirteen fields of the line. A fresh event therefore keeps its
// defaults, while a reused one keeps the time zone and written flag it had before, so a caller
// that reuses an event must reset them itself if it needs to.
TEST(NESKEvent, LoadKeepsTimeZoneAndWritten) {
    Event source = makeEvent(42, NESK::CHANGE);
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

// Tries one value below the range and two above it, so a change in the numbering of the insert
// points shows up here.
TEST(NESKEvent, IsTimeChangeForAnchorsOneToFive) {
    NESK nesk;
    for (int v = 0; v <= 7; ++v)
        EXPECT_EQ(nesk.isTimeChange(static_cast<NESK::InsertPoint>(v)), v >= 1 && v <= 5) << v;
}

TEST(NESKEvent, UpdateKnownMergesFeatureDescriptions) {
    NESK nesk;
    Event empty;
    // An event without a feature name is turned away before anything is stored.
    nesk.updateKnown("p", empty);
    EXPECT_TRUE(nesk.products["p"].knownFeatures.empty());

    Event first = makeEvent(1, NESK::STATUS);
    first.feature = "f";
    first.vendor = "v";
    first.version = "1.0";
    first.issued = 5;
    first.user = "u";
    first.host = "h";
    first.used = 2;
    first.queued = 1;
    nesk.updateKnown("p", first);
    ASSERT_EQ(nesk.products["p"].knownFeatures.count("f;v"), 1u);
    // A reference to the stored entry, not a copy: the later updateKnown calls are checked through
    // it.
    const Event& k = nesk.products["p"].knownFeatures["f;v"];
    // The first sighting stores a copy of the event with user, host, used and queued cleared,
    // since the entry describes the feature and not one user's usage.
    EXPECT_EQ(k.user, "");
    EXPECT_EQ(k.host, "");
    EXPECT_EQ(k.used, 0);
    EXPECT_EQ(k.queued, 0);
    EXPECT_EQ(k.version, "1.0");

    // Blanks of the event are filled from the table.
    Event blank = makeEvent(2, NESK::CHANGE);
    blank.feature = "f";
    blank.vendor = "v";
    nesk.updateKnown("p", blank);
    // An empty version and an issued count of 0 stand for "not known", so the event takes both
    // from the table.
    EXPECT_EQ(blank.version, "1.0");
    EXPECT_EQ(blank.issued, 5u);

    // Values of the event replace the table's.
    Event newer = blank;
    newer.version = "2.0";
    newer.issued = 9;
    nesk.updateKnown("p", newer);
    EXPECT_EQ(k.version, "2.0");
    EXPECT_EQ(k.issued, 9u);
}

TEST(NESKEvent, ProductNamesThatCouldLeaveADirectoryAreInvalid) {
    // Dots are refused only when they are the whole name, hence "..x" passes. A slash, backslash,
    // wildcard or control character is refused at any position.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"MATLAB", true},
        {"abaqus-6.1", true},
        {"a b", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../../escape", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"nl\n", false},
        {std::string("n\0l", 3), false},
        {"del\x7F", false},
        {"prod?", false},
        {"*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NESK::isValidProduct(c.first), c.second) << c.first;
}

// Words outside the known ones must fall back to a default: 1 for missingOutValue and 0 for
// countZeroValue, also for an empty text.
TEST(NESKConfigValues, WordsMapToModes) {
    EXPECT_EQ(NESK::missingOutValue("max"), 0);
    EXPECT_EQ(NESK::missingOutValue("med"), 1);
    EXPECT_EQ(NESK::missingOutValue("min"), 2);
    EXPECT_EQ(NESK::missingOutValue("none"), 3);
    EXPECT_EQ(NESK::missingOutValue("ignore"), 3);
    EXPECT_EQ(NESK::missingOutValue("average"), 1);
    EXPECT_EQ(NESK::missingOutValue(""), 1);
    EXPECT_EQ(NESK::countZeroValue("count-one"), 1);
    EXPECT_EQ(NESK::countZeroValue("count-all"), 2);
    EXPECT_EQ(NESK::countZeroValue("count"), 0);
    EXPECT_EQ(NESK::countZeroValue(""), 0);
}

TEST(NESKConfigValues, CommandLineDatesAreCheckedStrictly) {
    struct Case {
        const char* text;
        int code;  // 0: accepted
    };
    // Both spellings of a date are accepted. The pair 2004-02-29 and 2003-02-29 checks the leap
    // year, and each refused row names the part of the date that must be blamed.
    const Case cases[] = {
        {"2003-01-05", 0},
        {"20030105", 0},
        {"2004-02-29", 0},
        {"2003-12-31", 0},
        {"2003-13-01", TimeException::TM_MONTH},
        {"2003-00-10", TimeException::TM_MONTH},
        {"2003-02-29", TimeException::TM_DAY},
        {"2003-02-30", TimeException::TM_DAY},
        {"2003-04-31", TimeException::TM_DAY},
        {"2003-01-00", TimeException::TM_DAY},
        {"1969-12-31", TimeException::TM_YEAR},
        {"2040-01-01", TimeException::TM_YEAR},
        {"yesterday", TimeException::TM_INPUT},
        {"200", TimeException::TM_INPUT},
    };
    for (const Case& c : cases) {
        // Stays 0 when nothing is thrown, which is how an accepted date is told from a refused
        // one.
        int code = 0;
        try {
            DateT d = NESK::parseDateStrict(c.text);
            EXPECT_GE(d.month, 1);
        } catch (const TimeException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(code, c.code) << c.text;
    }
    // The table checks little about the values of accepted dates, so the parts are checked here,
    // with month and day different to catch a swap.
    DateT d = NESK::parseDateStrict("2004-03-07");
    EXPECT_EQ(d.year, 2004);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 7);
}

TEST(NESKDriver, DayDirectoriesHaveNoLeadingZeros) {
    DateTime day(1078617600L);  // 2004-03-07T00:00:00Z
    // The result ends in a slash because buildDay appends the file name directly.
    EXPECT_EQ(NESK::dayDirectory("/a/", "tessalin", day), "/a/tessalin/2004/3/7/");
    EXPECT_EQ(NESK::dayDirectory("/a/", "zaldor2", DateTime(1072828800L)),  // 2003-12-31
              "/a/zaldor2/2003/12/31/");
}

TEST(NESKDriver, LocalDayBoundsEastAndWestOfGmt) {
    const long d = 1041724800L;  // 2003-01-05T00:00:00Z
    struct Case {
        const char* tz;
        long expectedLocalStart;
    };
    // In a POSIX TZ text the sign is reversed: "FAR-13" is 13 hours ahead of GMT, so its midnight
    // falls at 24 - 13 = 11 hours into the GMT day. "AWAY+11" is 11 hours behind, and the local
    // day under way at d began 13 hours earlier.
    const Case cases[] = {
        {"UTC0", d},
        {"EAST-1", d + 23 * 3600},     // one hour east: the first local midnight after d
        {"WEST+1", d - 86400 + 3600},  // one hour west: the last local midnight before d
        {"FAR-13", d + 11 * 3600},
        {"AWAY+11", d - 86400 + 11 * 3600},
    };
    for (const Case& c : cases) {
        // Must exist before setDayBounds runs, as the bounds are worked out from the zone in force
        // at that moment.
        ScopedTZ tz(c.tz);
        NESK nesk;
        nesk.setDayBounds(DateTime(d));
        EXPECT_EQ(nesk.dayStart, d) << c.tz;
        EXPECT_EQ(nesk.dayEnd, d + 86400) << c.tz;
        EXPECT_EQ(nesk.localDayStart, c.expectedLocalStart) << c.tz;
        // None of these zones has summer time, so the local day is exactly 86400 seconds long.
        EXPECT_EQ(nesk.localDayEnd, c.expectedLocalStart + 86400) << c.tz;
    }
}

TEST(NESKDriver, LocalDayBoundsFollowSummerTimeSwitches) {
    // Local days of 23 and 25 hours: the bounds are the host zone's real local midnights.
    const long h = 3600;
    struct Case {
        const char* tz;
        long day;  // GMT midnight
        long localStart, localEnd;
    };
    // First row: on the 25th the next Oslo midnight is still two hours ahead of GMT, at 22 h. The
    // one after it is one hour ahead, at 47 h, which makes 25 hours between them.
    const Case cases[] = {
        // Oslo, autumn 2003 (back at 01:00Z on the 26th): the 26th local lasts 25 hours.
        {"Europe/Oslo", 1067040000L, 1067040000L + 22 * h, 1067040000L + 47 * h},
        {"Europe/Oslo", 1067126400L, 1067126400L + 23 * h, 1067126400L + 47 * h},
        // Oslo, spring 2003 (forward at 01:00Z on 30 March).
        {"Europe/Oslo", 1048982400L, 1048982400L + 22 * h, 1048982400L + 46 * h},
        // New York, autumn and spring 2003 (west: the local day under way at GMT midnight).
        {"America/New_York", 1067126400L, 1067126400L - 20 * h, 1067126400L + 4 * h},
        {"America/New_York", 1049587200L, 1049587200L - 19 * h, 1049587200L + 5 * h},
    };
    // A debug-log file read earlier leaves its own zone current; the bounds ignore it.
    DateTime().setTimeZone(-300);
    for (const Case& c : cases) {
        ScopedTZ tz(c.tz);
        NESK nesk;
        nesk.setDayBounds(DateTime(c.day));
        EXPECT_EQ(nesk.localDayStart, c.localStart) << c.tz << " " << c.day;
        EXPECT_EQ(nesk.localDayEnd, c.localEnd) << c.tz << " " << c.day;
        // Five hours after the start is still within the same local day, even when the clock is
        // moved that night.
        EXPECT_EQ(NESK::localMidnightAtOrBefore(c.localStart + 5 * h), c.localStart);
        // Given a midnight itself, the function must return the next one and not the same.
        EXPECT_EQ(NESK::localMidnightAfter(c.localStart), c.localEnd);
    }
    // The current zone outlives the temporary object that set it, so it is reset here for the
    // tests that follow.
    DateTime().resetTimeZone();
}

TEST(NESKDebug, DumpLineLayout) {
    Event e = makeEvent(1078660800, NESK::CHANGE);  // 2004-03-07T12:00:00Z
    e.vendor = "v";
    e.feature = "f";
    e.version = "1.0";
    e.user = "u";
    e.host = "h";
    e.used = -1;
    e.queued = 2;
    e.zeroCount = 3;
    e.source = NESK::SRC_ZDR;
    // Vendor comes before feature, unlike in the record line. The 0 after the version is the
    // issued count, left at its default.
    EXPECT_EQ(NESK::dumpLine("stream", e),
              "stream: CHANGE   :2004-03-07T12:00:00Z:v:f:1.0:0:u:h:-1:2:3:SRC_ZDR");
    // An empty label also drops the ": " that would follow it.
    EXPECT_EQ(NESK::dumpLine("", e).substr(0, 10), "CHANGE   :");

    // Every type label is ten characters wide; unknown types and sources add nothing.
    for (int t = 0; t <= 9; ++t) {
        Event x = makeEvent(1078660800, static_cast<NESK::EventType>(t));
        // The time text is 20 characters long and starts right after the label, at position 10; a
        // label of another width would shift it.
        EXPECT_EQ(NESK::dumpLine("", x).substr(10, 20), "2004-03-07T12:00:00Z") << t;
    }
    // Both values lie beyond their label tables, so this exercises the range checks in dumpLine.
    Event odd = makeEvent(1078660800, static_cast<NESK::EventType>(42));
    odd.source = static_cast<NESK::EventSource>(9);
    // With no names set, the separators remain: the lone 0 in the middle is the issued count, and
    // the last three are used, queued and zero count.
    EXPECT_EQ(NESK::dumpLine("", odd), "2004-03-07T12:00:00Z::::0:::0:0:0");
}
