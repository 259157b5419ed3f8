// The two input readers: poller snapshots and server debug-log slices become staged events.
// Each test writes input files to a fresh directory, runs a reader and reads the staged
// record lines of the temporary store back in the order they were written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "File/FileUtils.h"
#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/NESK.h"

using Quelto::NESK;
typedef NESK::Event Event;
typedef std::vector<std::string> Lines;

namespace {

const long Jan5 = 1041724800L;  // 2003-01-05T00:00:00Z

const char* const TypeNames[] = {"UNDEF",     "CHANGE",  "STATUS", "SHUTDOWN",  "STARTUP",
                                 "POLLSTART", "POLLEND", "ZDREND", "ZDREND_MN", "ZERO"};

// Every stored field of an event, the time relative to `base`:
// "TYPE +t feature:version:vendor:issued user@host used/queued e<endTime> s<source>".
std::string describe(const Event& e, long base) {
    std::ostringstream s;
    s << (e.type >= 0 && e.type <= 9 ? TypeNames[e.type] : "?") << " ";
    long t = static_cast<long>(e.time) - base;
    s << (t >= 0 ? "+" : "") << t << " " << e.feature << ":" << e.version << ":" << e.vendor << ":"
      << e.issued << " " << e.user << "@" << e.host << " " << e.used << "/" << e.queued << " e"
      << e.endTime << " s" << e.source;
    if (e.zeroCount != 0) s << " z" << e.zeroCount;
    return s.str();
}

// The lines with every occurrence of `text` replaced by `name`, to keep failure output short.
Lines abbreviate(Lines lines, const std::string& text, const std::string& name) {
    for (std::string& line : lines)
        for (size_t p = line.find(text); p != std::string::npos; p = line.find(text, p))
            line.replace(p, text.size(), name);
    return lines;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string gzipped(const std::string& content) {
    uLongf size = compressBound(content.size()) + 64;
    std::string out;
    // A gzip stream (windowBits 15 + 16) so that the file layer reads it as gzip.
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    out.resize(size);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class NESKReaders : public ::testing::Test {
  protected:
    std::string dir;
    std::unique_ptr<NESK> nesk;
    int savedDebugLevel = 0;

    void SetUp() override {
        char pattern[] = "/tmp/nesk_readers_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("QUELTO_CONF", (dir + "/quelto.conf").c_str(), 1);
        nesk.reset(new NESK);
        nesk->tempDir = dir + "/temp/";
        nesk->loggerParams.logDir = dir + "/";
        nesk->loggerParams.logFile = "unit.log";
        nesk->loggerParams.application = 23;
        nesk->loggerParams.module = 27;
        ASSERT_TRUE(Quelto::LoggerSetup::setupLogger(nesk->loggerParams));
        Quelto::LoggerUnit::setGlobalDebugLevel(1);
        nesk->dayStart = Jan5;
        nesk->dayEnd = Jan5 + 86400;
    }

    void TearDown() override {
        nesk.reset();
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
        // The log reader makes its section's zone the process-wide current zone.
        Quelto::DateTime().resetTimeZone();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string logText() const { return readAll(dir + "/unit.log"); }

    std::string write(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << content;
        return path;
    }

    // The staged events of every product, in the order the readers stored them; the
    // day's temporary files are then closed and removed, as the build driver does.
    std::map<std::string, Lines> takeStaged(long base) {
        std::map<std::string, Lines> out;
        for (auto& entry : nesk->tempFiles) {
            std::string name = entry.second->getFileName();
            entry.second->close();
            std::istringstream records(readAll(name));
            std::string record;
            Lines& lines = out[entry.first];
            while (std::getline(records, record)) {
                Event e;
                EXPECT_TRUE(e.fromRecord(record)) << record;
                lines.push_back(describe(e, base));
            }
            Quelto::FileUtils::remove(name);
        }
        nesk->tempFiles.clear();
        return out;
    }

    Lines poll(const std::string& content, const std::string& product = "prod") {
        nesk->parseTessalin(write("LMSTAT-x.in", content));
        return takeStaged(Jan5)[product];
    }

    Lines slice(const std::string& content, long base, const std::string& product = "prod") {
        nesk->parseZaldor(write("prod-1.in", content));
        return takeStaged(base)[product];
    }
};

// ---- Poller files --------------------------------------------------------------------

TEST_F(NESKReaders, SnapshotsCarryHeaderValuesAndStoreInOrder) {
    // Header values carry over: the second snapshot has no Product, TZ or Type line.
    // Usage lines with the same key merge (sums; first line's version and count) and are
    // stored in byte-wise key order ("Zed" before "adam"); features keep the file order.
    const std::string file =
        "Type=flex\n"
        "Time=2003-01-05T00:00:00Z\n"
        "  TZ=60  \n"
        "Product=prod\n"
        "Start=1041724800\n"
        "End=1041724830\n"
        "\n"
        "   FEATURES:\n"
        "zeta:2.0:vend:10\n"
        "alpha:1.5:vend:4\n"
        "\t\n"
        "USAGE:\n"
        "zeta:2.0:vend:10:1:adam:ws1:0\n"
        "zeta:2.1:vend:11:2:adam:ws1:1\n"
        "zeta:2.0:vend:10:1:Zed:ws2:0\n"
        "alpha:1.5:vend:4:1:adam:ws1:2\n"
        "@END\n"
        "Start=1041728400\n"
        "End=1041728410\n"
        "FEATURES:\n"
        "zeta:2.0:vend:10\n"
        "USAGE:\n"
        "zeta:2.0:vend:10:3:eve:ws3:0\n"
        "@END\n";
    EXPECT_EQ(poll(file), (Lines{
                              "POLLSTART +0 :::0 @ 0/0 e1041724830 s2",
                              "STATUS +0 zeta:2.0:vend:10 @ 0/0 e1041724830 s2",
                              "STATUS +0 alpha:1.5:vend:4 @ 0/0 e1041724830 s2",
                              "STATUS +0 alpha:1.5:vend:4 adam@ws1 1/2 e1041724830 s2",
                              "STATUS +0 zeta:2.0:vend:10 Zed@ws2 1/0 e1041724830 s2",
                              "STATUS +0 zeta:2.0:vend:10 adam@ws1 3/1 e1041724830 s2",
                              "POLLEND +30 :::0 @ 0/0 e0 s2",
                              "POLLSTART +3600 :::0 @ 0/0 e1041728410 s2",
                              "STATUS +3600 zeta:2.0:vend:10 @ 0/0 e1041728410 s2",
                              "STATUS +3600 zeta:2.0:vend:10 eve@ws3 3/0 e1041728410 s2",
                              "POLLEND +3610 :::0 @ 0/0 e0 s2",
                          }));
}

TEST_F(NESKReaders, PollLongerThanMaxPollTimeLosesItsUsage) {
    nesk->maxPollTime = 600;
    auto snapshot = [](long start, long end, const std::string& user) {
        return "Start=" + std::to_string(start) + "\nEnd=" + std::to_string(end) +
               "\nFEATURES:\nf:1:v:5\nUSAGE:\nf:1:v:5:1:" + user + ":h:0\n@END\n";
    };
    // Exactly maxPollTime: believed. One second longer: its usage lines are ignored by the
    // next header, its POLLEND lies at its start while its POLLSTART keeps the real end.
    // The snapshot after it is read as usual.
    std::string file = "Type=flex\nProduct=prod\n" + snapshot(Jan5, Jan5 + 600, "a") +
                       snapshot(Jan5 + 1000, Jan5 + 1601, "b") +
                       snapshot(Jan5 + 2000, Jan5 + 2010, "c");
    EXPECT_EQ(poll(file), (Lines{
                              "POLLSTART +0 :::0 @ 0/0 e1041725400 s2",
                              "STATUS +0 f:1:v:5 @ 0/0 e1041725400 s2",
                              "STATUS +0 f:1:v:5 a@h 1/0 e1041725400 s2",
                              "POLLEND +600 :::0 @ 0/0 e0 s2",
                              "POLLSTART +1000 :::0 @ 0/0 e1041726401 s2",
                              "STATUS +1000 f:1:v:5 @ 0/0 e1041726401 s2",
                              "POLLEND +1000 :::0 @ 0/0 e0 s2",
                              "POLLSTART +2000 :::0 @ 0/0 e1041726810 s2",
                              "STATUS +2000 f:1:v:5 @ 0/0 e1041726810 s2",
                              "STATUS +2000 f:1:v:5 c@h 1/0 e1041726810 s2",
                              "POLLEND +2010 :::0 @ 0/0 e0 s2",
                          }));
    // A configured limit of 0 believes only polls of no length; absurd header times are
    // compared without overflow.
    nesk->maxPollTime = 0;
    EXPECT_EQ(poll("Type=flex\nProduct=prod\nStart=-2147483648\nEnd=2147483647\n"
                   "FEATURES:\nUSAGE:\nf:1:v:5:1:u:h:0\n@END\n"),
              (Lines{"POLLSTART -3189208448 :::0 @ 0/0 e2147483647 s2",
                     "POLLEND -3189208448 :::0 @ 0/0 e0 s2"}));
}

TEST_F(NESKReaders, SnapshotCutShortKeepsItsUsesButEndsAtItsStart) {
    // A file that ends inside the usage section (no "@END"): the uses listed before the end
    // are stored, and the POLLEND lies at the poll's start while the POLLSTART keeps the real
    // end, so the corrections do not give back the users the snapshot could not list.
    const std::string head = "Type=flex\nProduct=prod\nStart=1041724800\nEnd=1041724830\n";
    EXPECT_EQ(poll(head + "FEATURES:\nf:1:v:5\nUSAGE:\nf:1:v:5:1:a:h:0\n"),
              (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724830 s2",
                     "STATUS +0 f:1:v:5 @ 0/0 e1041724830 s2",
                     "STATUS +0 f:1:v:5 a@h 1/0 e1041724830 s2",
                     "POLLEND +0 :::0 @ 0/0 e0 s2"}));
    // Ending inside the features section lists no user at all.
    EXPECT_EQ(poll(head + "FEATURES:\nf:1:v:5\n"),
              (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724830 s2",
                     "STATUS +0 f:1:v:5 @ 0/0 e1041724830 s2", "POLLEND +0 :::0 @ 0/0 e0 s2"}));
}

TEST_F(NESKReaders, SnapshotClassification) {
    const std::string body =
        "Product=prod\nStart=1041724800\nEnd=1041724810\nFEATURES:\n"
        "f:1:v:5\nUSAGE:\n@END\n";
    struct Case {
        std::string file;
        Lines events;
        bool invalidMessage;
    } cases[] = {
        {"Type=nesk\n" + body,
         {"POLLSTART +0 :::0 @ 0/0 e1041724810 s3", "STATUS +0 f:1:v:5 @ 0/0 e1041724810 s3",
          "POLLEND +10 :::0 @ 0/0 e0 s3"},
         false},
        {"Type=zaldor\n" + body, {}, true},
        {body, {}, true},
        {"Type=FLEX\n" + body, {}, true},
        // Once classified, a file keeps its class whatever later headers say.
        {"Type=flex\n" + body + "Type=bogus\n" + body,
         {"POLLSTART +0 :::0 @ 0/0 e1041724810 s2", "STATUS +0 f:1:v:5 @ 0/0 e1041724810 s2",
          "POLLEND +10 :::0 @ 0/0 e0 s2", "POLLSTART +0 :::0 @ 0/0 e1041724810 s2",
          "STATUS +0 f:1:v:5 @ 0/0 e1041724810 s2", "POLLEND +10 :::0 @ 0/0 e0 s2"},
         false},
        // Nothing but headers, or a header ending the file at "FEATURES:": no events.
        {"Type=flex\nProduct=prod\nStart=1\nEnd=2\n", {}, false},
        {"Type=flex\nProduct=prod\nStart=1\nEnd=2\nFEATURES:\n\n  \n", {}, false},
        {"", {}, false},
        {"\n \n\t\n", {}, false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/unit.log", std::ios::trunc).close();
        EXPECT_EQ(poll(c.file), c.events) << c.file;
        EXPECT_EQ(logText().find("Got invalid tessalin file \"" + dir + "/LMSTAT-x.in\"") !=
                      std::string::npos,
                  c.invalidMessage)
            << c.file;
    }
}

TEST_F(NESKReaders, ForcedLowerCaseMergesUsers) {
    const std::string file =
        "Type=flex\nProduct=prod\nStart=1041724800\nEnd=1041724810\nFEATURES:\nUSAGE:\n"
        "f:1:v:5:1:Anna:WS1:0\nf:1:v:5:2:anna:ws1:0\n@END\n";
    EXPECT_EQ(poll(file), (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 Anna@WS1 1/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 anna@ws1 2/0 e1041724810 s2",
                                 "POLLEND +10 :::0 @ 0/0 e0 s2"}));
    nesk->forceLowerUser = true;
    nesk->forceLowerHost = true;
    EXPECT_EQ(poll(file), (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 anna@ws1 3/0 e1041724810 s2",
                                 "POLLEND +10 :::0 @ 0/0 e0 s2"}));
}

TEST_F(NESKReaders, MalformedPollerLinesReadAsEmptyOrZero) {
    const std::string huge(100 * 1024, 'x');
    std::string file = "Type=flex\nProduct=prod\nStart=soon\nEnd=12abc\nFEATURES:\n" + huge +
                       "\n"
                       "onlyname\n"
                       "b\x01\xff:\x80:v:-3\n"
                       "USAGE:\n"
                       "f:1:v\n"
                       "f:1:v:5:2147483647:u:h:0\n"
                       "f:1:v:5:1:u:h:0:extra\n";  // no "@END": the file's end ends it
    Lines events = abbreviate(poll(file), huge, "<100 KB>");
    EXPECT_EQ(events, (Lines{
                          "POLLSTART -1041724800 :::0 @ 0/0 e12 s2",
                          "STATUS -1041724800 <100 KB>:::0 @ 0/0 e12 s2",
                          "STATUS -1041724800 onlyname:::0 @ 0/0 e12 s2",
                          "STATUS -1041724800 b\x01\xff:\x80:v:4294967293 @ 0/0 e12 s2",
                          "STATUS -1041724800 f:1:v:0 @ 0/0 e12 s2",
                          // The sum wraps around like the C library's conversions.
                          "STATUS -1041724800 f:1:v:5 u@h -2147483648/0 e12 s2",
                          // Cut short: the poll ends at its start.
                          "POLLEND -1041724800 :::0 @ 0/0 e0 s2",
                      }));
}

TEST_F(NESKReaders, MissingPollerFileGivesNoEvents) {
    nesk->parseTessalin(dir + "/LMSTAT-none.in");
    nesk->parseZaldor(dir + "/none-1.in");
    EXPECT_TRUE(takeStaged(0).empty());
    EXPECT_NE(logText().find("(23.27.03)"), std::string::npos);
}

// ---- Server debug-log files ----------------------------------------------------------

TEST_F(NESKReaders, GetTimeMovesTheClockAndCutsTheLine) {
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
        EXPECT_EQ(nesk->getTime(line, daemon, clock), c.ok) << c.line;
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

TEST_F(NESKReaders, LogLinesBecomeEvents) {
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

TEST_F(NESKReaders, LogClockWrapsAndNeverGoesBack) {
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

TEST_F(NESKReaders, EndMarkers) {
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

TEST_F(NESKReaders, SectionsCarryHeaderValues) {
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

TEST_F(NESKReaders, LogZoneAndStartDefaults) {
    // Without a Start line the clock starts now: the line's time of day, today or tomorrow.
    nesk->parseZaldor(write("prod-1.in", "TZ=0\nProduct=prod\nDATA:\n10:00:00 (v) OUT: f u@h\n"));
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

TEST_F(NESKReaders, ForcedLowerCaseInLog) {
    nesk->forceLowerUser = true;
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n"
                    "10:00:00 (Vend) OUT: \"Feat\" AnNa@WS1.Example.COM\n",
                    Jan5),
              (Lines{"CHANGE +36000 Feat::Vend:0 anna@WS1.Example.COM 1/0 e0 s1"}));
    nesk->forceLowerUser = false;
    nesk->forceLowerHost = true;
    EXPECT_EQ(slice("TZ=0\nProduct=prod\nStart=1041724800\nDATA:\n"
                    "10:00:00 (Vend) OUT: \"Feat\" AnNa@WS1.Example.COM\n",
                    Jan5),
              (Lines{"CHANGE +36000 Feat::Vend:0 AnNa@ws1.example.com 1/0 e0 s1"}));
}

TEST_F(NESKReaders, BusyServerSlice) {
    nesk->parseZaldor(std::string(NESK_SOURCE_DIR) + "/tests/readers_busy_server.in");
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

TEST_F(NESKReaders, LongLinesAndBinaryDoNotHang) {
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

TEST_F(NESKReaders, TruncatedGzipEndsOnlyThatFile) {
    // A poller file with many features, cut in the middle of its compressed data.
    std::string big = "Type=flex\nProduct=prod\nStart=1041724800\nEnd=1041724810\nFEATURES:\n";
    for (int i = 0; i < 20000; ++i) big += "feat" + std::to_string(i * 7919 % 100003) + ":1:v:5\n";
    big += "USAGE:\nfeat0:1:v:5:1:u:h:0\n@END\n";
    std::string packed = gzipped(big);
    std::string truncated = write("LMSTAT-a.in.gz", packed.substr(0, packed.size() / 2));
    std::string good = write("LMSTAT-b.in.gz",
                             gzipped("Type=flex\nProduct=other\nStart=1041724900\nEnd=1041724910\n"
                                     "FEATURES:\ng:2:v:1\nUSAGE:\ng:2:v:1:1:x:y:0\n@END\n"));
    std::string log = "TZ=0\nProduct=logged\nStart=1041724800\nDATA:\n";
    for (int i = 0; i < 20000; ++i)
        log += "10:00:00 (v) OUT: \"f" + std::to_string(i * 7919 % 100003) + "\" u@h\n";
    log += "@END:1041770000\n";
    std::string packedLog = gzipped(log);
    std::string truncatedLog = write("logged-1.in.gz", packedLog.substr(0, packedLog.size() / 2));
    std::string goodLog =
        write("logged-2.in.gz", gzipped("TZ=0\nProduct=logged\nStart=1041724800\nDATA:\n"
                                        "11:00:00 (v) IN: \"g\" x@y\n@END:1041770001\n"));

    nesk->parseTessalin(truncated);
    nesk->parseTessalin(good);
    nesk->parseZaldor(truncatedLog);
    nesk->parseZaldor(goodLog);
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
