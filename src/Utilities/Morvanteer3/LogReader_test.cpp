// The debug-log reader: the clock, the lines that become events, end markers, sections,
// zones, a busy server's slice, hostile lines, and damaged gzip input of both readers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Time/DateTime.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/LogReader.h"
#include "Utilities/Morvanteer3/ReaderTest.h"

using namespace ReaderTest;

namespace {

// ---- Server debug-log files ----------------------------------------------------------

TEST_F(Readers, GetTimeMovesTheClockAndCutsTheLine) {
    struct Case {
        std::string line;
        bool ok;
        std::string rest;
        std::string daemon;
        long clock;  // seconds after the clock's start, 10:00:00Z
    } cases[] = {
        {"10:00:07 (vend) OUT: f u@h", true, "OUT: f u@h", "vend", 7},
        {"10:30:00 (lmgrd) TIMESTAMP 1/5/2003", true, "TIMESTAMP 1/5/2003", "lmgrd", 1800},
        // An hour below the clock's is the next day.
        {"9:59:59 (v) IN: f u@h", true, "IN: f u@h", "v", 86399},
        {"10 : 1 :2 (v)   QUEUED: f u@h", true, "QUEUED: f u@h", "v", 62},
        // Out-of-range fields are brought into range.
        {"10:99:99 (v) OUT: f u@h", true, "OUT: f u@h", "v", 3599},
        // Refused: the pattern fails, or a time field is empty.
        {"10:00:07 OUT: f u@h", false, "", "", 0},
        {"10:00:07", false, "", "", 0},
        {"lmgrd is shutting down: now", false, "", "", 0},
        {"(lmgrd) SHUTDOWN request from root", false, "", "", 0},
        {":00:07 (lmgrd) TIMESTAMP 1/5/2003", false, "", "", 0},
        {"10:00: (lmgrd) TIMESTAMP 1/5/2003", false, "", "", 0},
    };
    for (const Case& c : cases) {
        Quelto::DateTime clock(Jan5 + 36000);
        Quelto::DateTime().setTimeZone(0);
        std::string line = c.line, daemon = "before";
        EXPECT_EQ(logReader.getTime(line, daemon, clock), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(line, c.rest) << c.line;
            EXPECT_EQ(daemon, c.daemon) << c.line;
        } else {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(daemon, "before") << c.line;
        }
        EXPECT_EQ(clock.getInternalTime() - (Jan5 + 36000), c.clock) << c.line;
    }
    std::string log = logText();
    EXPECT_NE(log.find("Skipping line : 10:00:07 OUT: f u@h"), std::string::npos);
    EXPECT_NE(log.find("Skipping line : lmgrd is shutting down: now"), std::string::npos);
}

TEST(LogShape, AgreesWithTheGlobMatcher) {
    const std::string glob = "?*:?*:?* (?*) ?*: ?*";
    const char* const lines[] = {
        "10:00:07 (vend) OUT: f u@h", "1:2:3 (d) X: y", "1:2:3 (d) X: ", ":2:3 (d) X: y",
        "1::3 (d) X: y", "1:2:3 () X: y", "1:2:3 (d)X: y", "1:2:3 (d) : y",
        "1:2:3 ( (d) ) X: y", "1:2:3  ((d)) ) X:: y", "a:b:c:d (e) (f) g: h: i", "", ":", ": ",
        "1:2:3 (d) X:y: z", "1:2 (d) X: y",
    };
    for (const char* line : lines)
        EXPECT_EQ(Quelto::LogReader::hasLogShape(line),
                  Quelto::StringTools::patternMatch(glob, line))
            << line;
    // Every short text over the bytes that matter, and longer random ones.
    const char alphabet[] = {':', ' ', '(', ')', 'x'};
    std::string text;
    for (int length = 0; length <= 8; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i) combinations *= 5;
        for (int n = 0; n < combinations; ++n) {
            text.clear();
            for (int i = 0, rest = n; i < length; ++i, rest /= 5) text += alphabet[rest % 5];
            ASSERT_EQ(Quelto::LogReader::hasLogShape(text),
                      Quelto::StringTools::patternMatch(glob, text))
                << '"' << text << '"';
        }
    }
    uint32_t state = 12345;
    for (int n = 0; n < 100000; ++n) {
        text.clear();
        state = state * 1103515245u + 12345u;
        const int length = 9 + static_cast<int>((state >> 16) % 24);
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            text += alphabet[(state >> 16) % 5];
        }
        ASSERT_EQ(Quelto::LogReader::hasLogShape(text),
                  Quelto::StringTools::patternMatch(glob, text))
            << '"' << text << '"';
    }
}

TEST_F(Readers, LogLinesBecomeEvents) {
    // One line after the header; the clock starts at 10:00:00Z (TZ=0).
    const std::string header = "Type=zaldor\nTZ=0\nProduct=prod\nStart=1041760800\nDATA:\n";
    const long base = Jan5 + 36000;
    struct Case {
        std::string line;
        Lines events;
    } cases[] = {
        {"10:00:07 (vend) OUT: \"feat\" alice@ws1.example.com",
         {"CHANGE +7 feat::vend:0 alice@ws1.example.com 1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: feat alice@ws1", {"CHANGE +7 feat::vend:0 alice@ws1 1/0 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1", {"CHANGE +7 feat::vend:0 alice@ws1 -1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"feat\" alice@ws1  (3 licenses)",
         {"CHANGE +7 feat::vend:0 alice@ws1 3/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"feat\" alice@ws1  (licenses: 3)",
         {"CHANGE +7 feat::vend:0 alice@ws1 1/0 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1  (3 licenses)",
         {"CHANGE +7 feat::vend:0 alice@ws1 -3/0 e0 s1"}},
        {"10:00:07 (vend) QUEUED: \"feat\" bob@ws2", {"CHANGE +7 feat::vend:0 bob@ws2 0/1 e0 s1"}},
        {"10:00:07 (vend) DEQUEUED: \"feat\" bob@ws2  (2 licenses)",
         {"CHANGE +7 feat::vend:0 bob@ws2 0/-2 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1  (SHUTDOWN)",
         {"STATUS +7 feat::vend:0 alice@ws1 0/0 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1  (INACTIVE) (SHUTDOWN)",
         {"STATUS +7 feat::vend:0 alice@ws1 0/0 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1  (2 licenses) (SHUTDOWN)",
         {"STATUS +7 feat::vend:0 alice@ws1 0/0 e0 s1"}},
        {"10:00:07 (vend) IN: \"feat\" alice@ws1  (INACTIVE) (SHUTDOWN later)",
         {"CHANGE +7 feat::vend:0 alice@ws1 -1/0 e0 s1"}},
        {"10:00:07 (vend) UPGRADE: \"feat\" alice@ws1  (1->3 licenses)",
         {"CHANGE +7 feat::vend:0 alice@ws1 0/0 e0 s1"}},
        {"10:00:07 (vend) UPGRADE: \"feat\" alice@ws1  (SHUTDOWN)",
         {"CHANGE +7 feat::vend:0 alice@ws1 0/0 e0 s1"}},
        // A bracket naming the line's own feature replaces it by the second name.
        {"10:00:07 (vend) OUT: \"suite\" dora@ws4  [suite:solver] (2 licenses)",
         {"CHANGE +7 solver::vend:0 dora@ws4 2/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"suite\" dora@ws4  [other:solver]",
         {"CHANGE +7 suite::vend:0 dora@ws4 1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"a*\" dora@ws4  [a:]", {"CHANGE +7 ::vend:0 dora@ws4 1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"feat\" carol@fe80::1  (2 licenses)",
         {"CHANGE +7 feat::vend:0 carol@fe80::1 2/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"feat\" nohost", {"CHANGE +7 feat::vend:0 nohost@ 1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: \"feat\" u@h  (99999999999 licenses)",
         {"CHANGE +7 feat::vend:0 u@h 1215752191/0 e0 s1"}},
        {"10:00:07 (lmgrd) SHUTDOWN request from root at node srv1",
         {"SHUTDOWN +7 :::0 @ 0/0 e0 s1"}},
        {"10:00:07 (vend) EXITING: vendor daemon shutting down", {"SHUTDOWN +7 :::0 @ 0/0 e0 s1"}},
        {"10:00:07 (lmgrd) Starting vendor daemons ...", {"STARTUP +7 ::lmgrd:0 @ 0/0 e0 s1"}},
        {"10:00:07 (lmgrd) Daemon REStarted vend (tcp_port: 27001)",
         {"STARTUP +7 ::vend:0 @ 0/0 e0 s1"}},
        {"10:00:07 (lmgrd) xREStarted y REStarted vend (tcp_port: 27001)",
         {"STARTUP +7 ::vend:0 @ 0/0 e0 s1"}},
        // A quote that does not close is part of the feature; single quotes quote too.
        {"10:00:07 (vend) OUT: \"feat alice@ws1", {"CHANGE +7 \"feat::vend:0 alice@ws1 1/0 e0 s1"}},
        {"10:00:07 (vend) OUT: 'f x'  a@h  (2 licenses)", {"CHANGE +7 f x::vend:0 a@h 2/0 e0 s1"}},
        // Lines that only move the clock, or are skipped.
        {"10:00:07 (lmgrd) REStarted vend (internet tcp_port: 27001 pid 4242)", {}},
        {"10:00:07 (lmgrd) TIMESTAMP 1/5/2003", {}},
        {"10:00:07 (vend) DENIED: \"feat\" dave@ws3  (Licensed number of users already reached. "
         "(-4,342))",
         {}},
        {"10:00:07 (vend) UNSUPPORTED: \"x\" dave@ws3  (No such feature exists. (-5,346))", {}},
        {"10:00:07 (vend) OUT:\"feat\" alice@ws1", {}},
        {"lmgrd is shutting down: now", {}},
        {"10:00:07", {}},
        {std::string(100 * 1024, 'x'), {}},
        {"10:00:07 (v) OUT: f " + std::string(100 * 1024, 'u') + "@h",
         {"CHANGE +7 f::v:0 <100 KB>@h 1/0 e0 s1"}},
        // Bytes of any value pass through; trailing control bytes are trimmed with the line.
        {"10:00:07 (v\x01\xff) OUT: \"f\xfe\" \x80@\x02",
         {"CHANGE +7 f\xfe::v\x01\xff:0 \x80@ 1/0 e0 s1"}},
    };
    const std::string longName(100 * 1024, 'u');
    for (const Case& c : cases)
        EXPECT_EQ(abbreviate(slice(header + c.line + "\n", base), longName, "<100 KB>"), c.events)
            << c.line.substr(0, 100);
}

TEST_F(Readers, LogClockWrapsAndNeverGoesBack) {
    struct Case {
        int tz;
        long start;
        std::string lines;
        Lines events;
    } cases[] = {
        // 23:59:58 then 00:00:03: five seconds later, on the next day.
        {0,
         Jan5 + 86000,
         "23:59:58 (v) OUT: f u@h\n00:00:03 (v) IN: f u@h\n",
         {"CHANGE +86398 f::v:0 u@h 1/0 e0 s1", "CHANGE +86403 f::v:0 u@h -1/0 e0 s1"}},
        // 10:00:05 after 10:00:10 is skipped and the clock stays; 10:00:11 is accepted.
        {0,
         Jan5 + 36000,
         "10:00:10 (v) OUT: f a@h\n10:00:05 (v) OUT: f b@h\n10:00:11 (v) OUT: f c@h\n",
         {"CHANGE +36010 f::v:0 a@h 1/0 e0 s1", "CHANGE +36011 f::v:0 c@h 1/0 e0 s1"}},
        // Hours with one digit (a leading blank is trimmed away), local in the section's zone.
        {60, Jan5, " 9:05:01 (v) OUT: f u@h\n", {"CHANGE +29101 f::v:0 u@h 1/0 e0 s1"}},
        // West of GMT the start lies on the previous local day: 10:00 is the next day.
        {-300, Jan5, "10:00:00 (v) OUT: f u@h\n", {"CHANGE +54000 f::v:0 u@h 1/0 e0 s1"}},
        // A start that is no number is 0.
        {0, -1, "10:00:00 (v) OUT: f u@h\n", {"CHANGE -1041688800 f::v:0 u@h 1/0 e0 s1"}},
    };
    for (const Case& c : cases) {
        std::string header = "TZ=" + std::to_string(c.tz) + "\nProduct=prod\nStart=" +
                             (c.start < 0 ? std::string("later") : std::to_string(c.start)) +
                             "\nDATA:\n";
        EXPECT_EQ(slice(header + c.lines, Jan5), c.events) << c.lines;
    }
}

// A denial as its file line, the time relative to `base`.
std::string describeDenial(const Quelto::DenialRecord& d, long base) {
    std::string line;
    if (!d.format(line)) return "(unwritable)";
    long t = static_cast<long>(d.time) - base;
    return (t >= 0 ? "+" : "") + std::to_string(t) + line.substr(line.find(';'));
}

TEST_F(Readers, RefusedRequestsBecomeDenialsAndNoEvents) {
    const std::string header = "TZ=0\nProduct=prod\nStart=1041760800\nDATA:\n";
    const long base = Jan5 + 36000;
    struct Case {
        std::string line;
        Lines denials;
    } cases[] = {
        // Real lines: github.com/joseantoniovilar/Stats_Logs_FlexLM, data_raw/matlab.log,
        // MIT, (c) 2023 Jose Antonio Vilar. A licence key stands between feature and user.
        {"10:25:38 (MLM) UNSUPPORTED: \"MATLAB\" (BF04C1B183DD400E147F) Javier@DESKTOP-PV69PK5  "
         "(No such feature exists. (-5,346))",
         {"+1538;prod;MLM;MATLAB;Javier;DESKTOP-PV69PK5;;UNSUPPORTED;No such feature exists. "
          "(-5,346)"}},
        {"10:26:26 (MLM) UNSUPPORTED: \"MATLAB\" (BF04C1B183DD400E147F) alu-escuela@LIBRE-03  "
         "(No such feature exists. (-5,346))",
         {"+1586;prod;MLM;MATLAB;alu-escuela;LIBRE-03;;UNSUPPORTED;No such feature exists. "
          "(-5,346)"}},
        // The servers' documented DENIED form: the code keeps major and minor number only.
        {"10:30:15 (vend) DENIED: \"feat\" user@host  (Licensed number of users already "
         "reached. (-4,342:10054 \"\"))",
         {"+1815;prod;vend;feat;user;host;;DENIED;Licensed number of users already reached. "
          "(-4,342)"}},
        {"10:00:07 (vend) DENIED: feat alice@ws1  (Licensed number of users already reached. "
         "(-4,342))",
         {"+7;prod;vend;feat;alice;ws1;;DENIED;Licensed number of users already reached. "
          "(-4,342)"}},
        // Blanks and non-ASCII bytes in names; a ';' in the reason stays.
        {"10:00:07 (vend) DENIED: \"my feat\" J\xc3\xb6rg M\xc3\xbcller@ws-\xc3\xb6  (User/host on "
         "EXCLUDE list; ask IT. (-38,349))",
         {"+7;prod;vend;my feat;J\xc3\xb6rg M\xc3\xbcller;ws-\xc3\xb6;;DENIED;User/host on "
          "EXCLUDE list; ask IT. (-38,349)"}},
        // A count when the line says one.
        {"10:00:07 (vend) DENIED: \"feat\" bob@h  (3 licenses)  (Licensed number of users "
         "already reached. (-4,342))",
         {"+7;prod;vend;feat;bob;h;3;DENIED;Licensed number of users already reached. (-4,342)"}},
        // No reason, no host, no code, an unclosed reason.
        {"10:00:07 (vend) DENIED: \"feat\" bob@h", {"+7;prod;vend;feat;bob;h;;DENIED;"}},
        {"10:00:07 (vend) DENIED: \"feat\" bob", {"+7;prod;vend;feat;bob;;;DENIED;"}},
        {"10:00:07 (vend) DENIED: \"feat\" bob@h (Feature has expired.)",
         {"+7;prod;vend;feat;bob;h;;DENIED;Feature has expired."}},
        {"10:00:07 (vend) UNSUPPORTED: feat bob@h  (Cannot connect (stale",
         {"+7;prod;vend;feat;bob;h;;UNSUPPORTED;Cannot connect (stale"}},
        // Not refusals, or refusals without feature or user.
        {"10:00:07 (vend) DENIED:", {}},
        {"10:00:07 (vend) DENIED: \"feat\"", {}},
        {"10:00:07 (vend) DENIEDX: \"feat\" bob@h", {}},
        {"10:00:07 (vend) OUT: \"feat\" bob@h  (DENIED: x y@z)", {}},
    };
    for (const Case& c : cases) {
        Lines events = slice(header + c.line + "\n", base);
        if (c.line.find("OUT:") == std::string::npos) {
            EXPECT_EQ(events, Lines()) << c.line;
        }
        Lines got;
        for (const Quelto::DenialRecord& d : denialSink.denials)
            got.push_back(describeDenial(d, base));
        denialSink.denials.clear();
        EXPECT_EQ(got, c.denials) << c.line;
    }
}

TEST_F(Readers, DenialsFollowTheClockButAStaleOneIsKept) {
    rig.settings.forceLowerUser = true;
    const std::string text =
        "TZ=0\nProduct=prod\nStart=1041760800\nDATA:\n"
        "10:00:10 (v) OUT: f a@h\n"
        "10:00:05 (v) UNSUPPORTED: \"nofeature\" NoBody@nowhere  (stale line)\n"
        "10:00:11 (v) DENIED: f C@h\n"
        "09:00:00 (v) DENIED: f d@h\n";
    const long base = Jan5 + 36000;
    // The stale line keeps its own time and leaves the clock where it was; 09:00 is the
    // next day.
    EXPECT_EQ(slice(text, base), Lines({"CHANGE +10 f::v:0 a@h 1/0 e0 s1"}));
    Lines got;
    for (const Quelto::DenialRecord& d : denialSink.denials) got.push_back(describeDenial(d, base));
    EXPECT_EQ(got, Lines({"+5;prod;v;nofeature;nobody;nowhere;;UNSUPPORTED;stale line",
                          "+11;prod;v;f;c;h;;DENIED;", "+82800;prod;v;f;d;h;;DENIED;"}));
}

TEST_F(Readers, EndMarkers) {
    const std::string header = "TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n";
    const long dayEnd = Jan5 + 86400;
    struct Case {
        std::string marker;
        Lines events;
    } cases[] = {
        {"@END:" + std::to_string(dayEnd - 1), {"ZDREND +86399 :::0 @ 0/0 e0 s1"}},
        {"@END " + std::to_string(dayEnd),
         {"ZDREND_MN +86399 :::0 @ 0/0 e0 s1", "ZDREND +86400 :::0 @ 0/0 e0 s1"}},
        {"@END=" + std::to_string(dayEnd + 5000),
         {"ZDREND_MN +86399 :::0 @ 0/0 e0 s1", "ZDREND +86400 :::0 @ 0/0 e0 s1"}},
        // Without a time the end lies at 0.
        {"@END", {"ZDREND -1041724800 :::0 @ 0/0 e0 s1"}},
        {"@END:", {"ZDREND -1041724800 :::0 @ 0/0 e0 s1"}},
        {"@END 2147483647",
         {"ZDREND_MN +86399 :::0 @ 0/0 e0 s1", "ZDREND +86400 :::0 @ 0/0 e0 s1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slice(header + c.marker + "\n", Jan5), c.events) << c.marker;
}

TEST_F(Readers, SectionsCarryHeaderValues) {
    // The second section has no Product or TZ line; its clock starts at its own Start and
    // its first line is accepted although it lies before the first section's last line.
    const std::string file =
        "Type=zaldor\nTZ=60\nProduct=prod\nStart=1041724800\nDATA:\n"
        "05:00:00 (v) OUT: f u@h\n"
        "@END:1041750000\n"
        "Type=zaldor\nStart=1041724800\nDATA:\n"
        "02:00:00 (v) IN: f u@h\n"
        "@END:1041750001\n"
        "Start=1041724800\nDATA:\n";
    EXPECT_EQ(slice(file, Jan5),
              (Lines{"CHANGE +14400 f::v:0 u@h 1/0 e0 s1", "ZDREND +25200 :::0 @ 0/0 e0 s1",
                     "CHANGE +3600 f::v:0 u@h -1/0 e0 s1", "ZDREND +25201 :::0 @ 0/0 e0 s1"}));
    // A file of only headers, or data without an end marker.
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\n", Jan5), Lines{});
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n", Jan5), Lines{});
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n10:00:00 (v) OUT: f u@h\n", Jan5),
              (Lines{"CHANGE +36000 f::v:0 u@h 1/0 e0 s1"}));
}

TEST_F(Readers, LogZoneAndStartDefaults) {
    // Without a Start line the clock starts now: the line's time of day, today or tomorrow.
    logReader.parseZaldor(write("prod-1.in", "TZ=0\nProduct=prod\nDATA:\n10:00:00 (v) OUT: f u@h\n"));
    const long now = Quelto::DateTime().getInternalTime();
    Lines events = takeStaged(0)["prod"];
    ASSERT_EQ(events.size(), 1u);
    const long t = std::stol(events[0].substr(events[0].find('+') + 1));
    EXPECT_EQ(t % 86400, 36000);
    EXPECT_GT(t, now - 86400);
    EXPECT_LE(t, now + 86400);

    // The section's zone stays the current zone after the file: local fields of a value
    // without a zone of its own are reckoned in it.
    slice("TZ=-300\nProduct=prod\nStart=1041724800\nDATA:\n@END 1\n", Jan5);
    Quelto::DateTimeT local = Quelto::DateTime::makeLocal(Quelto::DateTime(Jan5).getDateTime());
    EXPECT_EQ(local.time.hour, 19);
    EXPECT_EQ(local.date.day, 4);
}

TEST_F(Readers, ForcedLowerCaseInLog) {
    rig.settings.forceLowerUser = true;
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n"
                    "10:00:00 (Vend) OUT: \"Feat\" AnNa@WS1.Example.COM\n",
                    Jan5),
              (Lines{"CHANGE +36000 Feat::Vend:0 anna@WS1.Example.COM 1/0 e0 s1"}));
    rig.settings.forceLowerUser = false;
    rig.settings.forceLowerHost = true;
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n"
                    "10:00:00 (Vend) OUT: \"Feat\" AnNa@WS1.Example.COM\n",
                    Jan5),
              (Lines{"CHANGE +36000 Feat::Vend:0 AnNa@ws1.example.com 1/0 e0 s1"}));
}

TEST_F(Readers, BusyServerSlice) {
    diskLogReader.parseZaldor(std::string(NESK_SOURCE_DIR) + "/tests/readers_busy_server.in");
    std::map<std::string, Lines> staged = takeStaged(Jan5);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged["cadsuite"],
              (Lines{
                  "CHANGE +940 solver::cadd:0 anna@ws01.eng.example.com 1/0 e0 s1",
                  "CHANGE +941 mesher::cadd:0 anna@ws01.eng.example.com 2/0 e0 s1",
                  "CHANGE +3601 solver::cadd:0 ben@ws02 0/1 e0 s1",
                  "CHANGE +5412 solver::cadd:0 anna@ws01.eng.example.com -1/0 e0 s1",
                  "CHANGE +5412 solver::cadd:0 ben@ws02 0/-1 e0 s1",
                  "CHANGE +5412 solver::cadd:0 ben@ws02 1/0 e0 s1",
                  "CHANGE +29130 viewer::cadd:0 carl@2001:db8::7 1/0 e0 s1",
                  "CHANGE +29400 solver::cadd:0 ben@ws02 0/0 e0 s1",
                  "CHANGE +32400 solver::cadd:0 dora@ws04 1/0 e0 s1",
                  "CHANGE +32400 mesher::cadd:0 anna@ws01.eng.example.com -2/0 e0 s1",
                  "SHUTDOWN +38645 :::0 @ 0/0 e0 s1",
                  "STATUS +38645 solver::cadd:0 ben@ws02 0/0 e0 s1",
                  "STATUS +38645 solver::cadd:0 dora@ws04 0/0 e0 s1",
                  "SHUTDOWN +38646 :::0 @ 0/0 e0 s1",
                  "STARTUP +39001 ::lmgrd:0 @ 0/0 e0 s1",
                  "CHANGE +39905 solver::cadd:0 gus@ws07 1/0 e0 s1",
                  "CHANGE +82798 solver::cadd:0 emil@ws05 1/0 e0 s1",
                  "CHANGE +82803 solver::cadd:0 emil@ws05 -1/0 e0 s1",
                  "ZDREND_MN +86399 :::0 @ 0/0 e0 s1",
                  "ZDREND +86400 :::0 @ 0/0 e0 s1",
                  "CHANGE +86410 mesher::cadd:0 fred@ws06 1/0 e0 s1",
                  "ZDREND +86000 :::0 @ 0/0 e0 s1",
              }));
}

TEST_F(Readers, LongLinesAndBinaryDoNotHang) {
    // Many long lines that almost match the log pattern must be refused quickly.
    std::string file = "TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n";
    std::string nearMiss;
    for (int i = 0; i < 4000; ++i) nearMiss += "1:2:3 (a) b";
    for (int i = 0; i < 10; ++i) file += nearMiss + "\n";
    static const char binary[] = "\0:\x01:\x02 (\x03) OUT: \x04\n";
    for (int c = 0; c < 256; ++c)
        file += std::string(1, static_cast<char>(c)) + std::string(binary, sizeof binary - 1);
    file += "@END";
    auto begin = std::chrono::steady_clock::now();
    Lines events = slice(file, Jan5);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_EQ(events, Lines{"ZDREND -1041724800 :::0 @ 0/0 e0 s1"});
}

// ---- Damaged gzip input --------------------------------------------------------------

TEST_F(Readers, TruncatedGzipEndsOnlyThatFile) {
    // A poller file with many features, cut in the middle of its compressed data.
    std::string big = "Type=flex\nProduct=prod\nStart=1041724800\nEnd=1041724810\nFEATURES:\n";
    for (int i = 0; i < 20000; ++i) big += "feat" + std::to_string(i * 7919 % 100003) + ":1:v:5\n";
    big += "USAGE:\nfeat0:1:v:5:1:u:h:0\n@END\n";
    std::string packed = gzipped(big);
    std::string truncated = writeDisk("LMSTAT-a.in.gz", packed.substr(0, packed.size() / 2));
    std::string good = writeDisk("LMSTAT-b.in.gz",
                             gzipped("Type=flex\nProduct=other\nStart=1041724900\nEnd=1041724910\n"
                                     "FEATURES:\ng:2:v:1\nUSAGE:\ng:2:v:1:1:x:y:0\n@END\n"));
    std::string log = "TZ=0\nProduct=logged\nStart=1041724800\nDATA:\n";
    for (int i = 0; i < 20000; ++i)
        log += "10:00:00 (v) OUT: \"f" + std::to_string(i * 7919 % 100003) + "\" u@h\n";
    log += "@END:1041770000\n";
    std::string packedLog = gzipped(log);
    std::string truncatedLog = writeDisk("logged-1.in.gz", packedLog.substr(0, packedLog.size() / 2));
    std::string goodLog =
        writeDisk("logged-2.in.gz", gzipped("TZ=0\nProduct=logged\nStart=1041724800\nDATA:\n"
                                        "11:00:00 (v) IN: \"g\" x@y\n@END:1041770001\n"));

    diskPollerReader.parseTessalin(truncated);
    diskPollerReader.parseTessalin(good);
    diskLogReader.parseZaldor(truncatedLog);
    diskLogReader.parseZaldor(goodLog);
    std::map<std::string, Lines> staged = takeStaged(Jan5);

    // The damaged poller file: the features read before the damage, then its POLLEND at
    // its start, because a snapshot cut short gives back no one.
    const Lines& cut = staged["prod"];
    ASSERT_GE(cut.size(), 3u);
    EXPECT_LT(cut.size(), 20002u);
    EXPECT_EQ(cut.front(), "POLLSTART +0 :::0 @ 0/0 e1041724810 s2");
    for (size_t i = 1; i + 1 < cut.size(); ++i)
        EXPECT_EQ(cut[i], "STATUS +0 feat" +
                              std::to_string(static_cast<int>((i - 1) * 7919 % 100003)) +
                              ":1:v:5 @ 0/0 e1041724810 s2");
    EXPECT_EQ(cut.back(), "POLLEND +0 :::0 @ 0/0 e0 s2");
    // The good files after it are read whole.
    EXPECT_EQ(staged["other"], (Lines{"POLLSTART +100 :::0 @ 0/0 e1041724910 s2",
                                      "STATUS +100 g:2:v:1 @ 0/0 e1041724910 s2",
                                      "STATUS +100 g:2:v:1 x@y 1/0 e1041724910 s2",
                                      "POLLEND +110 :::0 @ 0/0 e0 s2"}));
    const Lines& logged = staged["logged"];
    ASSERT_GE(logged.size(), 2u);
    EXPECT_LT(logged.size(), 20001u);
    for (size_t i = 0; i + 2 < logged.size(); ++i)
        EXPECT_EQ(logged[i], "CHANGE +36000 f" +
                                 std::to_string(static_cast<int>(i * 7919 % 100003)) +
                                 "::v:0 u@h 1/0 e0 s1");
    EXPECT_EQ(logged[logged.size() - 2], "CHANGE +39600 g::v:0 x@y -1/0 e0 s1");
    EXPECT_EQ(logged.back(), "ZDREND +45201 :::0 @ 0/0 e0 s1");

    // One read error per damaged file, none for the good ones.
    std::string text = logText();
    size_t errors = 0;
    for (size_t p = text.find("(23.27.03)"); p != std::string::npos;
         p = text.find("(23.27.03)", p + 1))
        ++errors;
    EXPECT_EQ(errors, 2u);
    EXPECT_NE(text.find("LMSTAT-a.in.gz"), std::string::npos);
    EXPECT_NE(text.find("logged-1.in.gz"), std::string::npos);
}

}  // namespace

// The lines each product's sections took, and the ones the reader could not use (header
// junk, a line without a usable time); a file counts once per product.
TEST_F(Readers, LinesReadAndSkippedAreCountedPerProduct) {
    Quelto::RunSummary::Products counts;
    logReader.countInto(&counts);
    pollerReader.countInto(&counts);
    const std::string file =
        "Type=zaldor\nTZ=0\nProduct=alpha\nStart=1041724800\nnot a header\nDATA:\n"
        "05:00:00 (v) OUT: f u@h\n"
        "no time here\n"
        "04:00:00 (v) IN: f u@h\n"  // the next day: read, not skipped
        "@END 1041750000\n"
        "Product=beta\nDATA:\n"
        "06:00:00 (v) OUT: f u@h\n"
        "@END 1041750000\n"
        "Product=alpha\nDATA:\n"
        "07:00:00 (v) OUT: f u@h\n";
    logReader.parseZaldor(write("prod-1.in", file));
    // Not a poller file: all of it is skipped.
    pollerReader.parseTessalin(write("LMSTAT-x.in", "Product=gamma\nStart=1\nFEATURES:\nf:1:v:2\n"));
    pollerReader.parseTessalin(
        write("LMSTAT-y.in", "Type=flex\nProduct=alpha\nStart=1041724800\nEnd=1041724810\n"
                             "FEATURES:\nf:1:v:2\nUSAGE:\n@END\n"));
    logReader.countInto(nullptr);
    pollerReader.countInto(nullptr);

    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts["alpha"].files, 2u);
    EXPECT_EQ(counts["alpha"].lines, 10u + 3u + 8u);
    EXPECT_EQ(counts["alpha"].skipped, 2u);
    EXPECT_EQ(counts["beta"].files, 1u);
    EXPECT_EQ(counts["beta"].lines, 4u);
    EXPECT_EQ(counts["beta"].skipped, 0u);
    EXPECT_EQ(counts["gamma"].lines, 3u);
    EXPECT_EQ(counts["gamma"].skipped, 3u);
}
