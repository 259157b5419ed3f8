// The poller reader: snapshots become events handed over in order (header values that carry
// over, merged usage lines, polls whose usage is not believed, cut snapshots, malformed
// lines, a missing file).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/Corrections.h"
#include "Utilities/Morvanteer3/ReaderTest.h"
#include "Utilities/Morvanteer3/TempStore.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

using namespace ReaderTest;

namespace {

// ---- Poller files --------------------------------------------------------------------

TEST_F(Readers, SnapshotsCarryHeaderValuesAndStoreInOrder) {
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

TEST_F(Readers, PollLongerThanMaxPollTimeLosesItsUsage) {
    rig.settings.maxPollTime = 600;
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
    rig.settings.maxPollTime = 0;
    EXPECT_EQ(poll("Type=flex\nProduct=prod\nStart=-2147483648\nEnd=2147483647\n"
                   "FEATURES:\nUSAGE:\nf:1:v:5:1:u:h:0\n@END\n"),
              (Lines{"POLLSTART -3189208448 :::0 @ 0/0 e2147483647 s2",
                     "POLLEND -3189208448 :::0 @ 0/0 e0 s2"}));
}

TEST_F(Readers, SnapshotCutShortKeepsItsUsesButEndsAtItsStart) {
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

TEST_F(Readers, SnapshotClassification) {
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
        std::ofstream(log.dir / "unit.log", std::ios::trunc).close();
        EXPECT_EQ(poll(c.file), c.events) << c.file;
        EXPECT_EQ(logText().find("Got invalid tessalin file \"" + dir + "/LMSTAT-x.in\"") !=
                      std::string::npos,
                  c.invalidMessage)
            << c.file;
    }
}

TEST_F(Readers, ForcedLowerCaseMergesUsers) {
    const std::string file =
        "Type=flex\nProduct=prod\nStart=1041724800\nEnd=1041724810\nFEATURES:\nUSAGE:\n"
        "f:1:v:5:1:Anna:WS1:0\nf:1:v:5:2:anna:ws1:0\n@END\n";
    EXPECT_EQ(poll(file), (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 Anna@WS1 1/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 anna@ws1 2/0 e1041724810 s2",
                                 "POLLEND +10 :::0 @ 0/0 e0 s2"}));
    rig.settings.forceLowerUser = true;
    rig.settings.forceLowerHost = true;
    EXPECT_EQ(poll(file), (Lines{"POLLSTART +0 :::0 @ 0/0 e1041724810 s2",
                                 "STATUS +0 f:1:v:5 anna@ws1 3/0 e1041724810 s2",
                                 "POLLEND +10 :::0 @ 0/0 e0 s2"}));
}

TEST_F(Readers, MalformedPollerLinesReadAsEmptyOrZero) {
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

TEST_F(Readers, MissingPollerFileGivesNoEvents) {
    pollerReader.parseTessalin(dir + "/LMSTAT-none.in");
    logReader.parseZaldor(dir + "/none-1.in");
    EXPECT_TRUE(takeStaged(0).empty());
    EXPECT_NE(logText().find("(23.27.03)"), std::string::npos);
}

// ---- A cut gzip copy ------------------------------------------------------------------

// The text a reader gets out of a gzip stream cut short: what inflates, up to its last
// whole line.
std::string readableLines(const std::string& packed) {
    std::string out(1 << 22, '\0');
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out.substr(0, out.rfind('\n') + 1);
}

// A poller file and its copy cut short inside a snapshot's usage lines (a collector that
// resent the file and broke off), read in either order through the temporary store and
// the corrections: the same events as when the cut copy is a plain file holding its
// readable lines.
TEST_F(Readers, CutGzipCopyGivesTheEventsOfItsReadableLines) {
    rig.settings.tempDir = "/temp/";
    std::string whole = "Type=flex\nProduct=prod\n";
    for (int k = 0; k < 3; ++k) {
        whole += "Start=" + std::to_string(Jan5 + 300 * k) + "\nEnd=" +
                 std::to_string(Jan5 + 300 * k + 2) + "\nFEATURES:\nf:1:v:5\ng:1:v:900\nUSAGE:\n";
        whole += "f:1:v:5:" + std::to_string(5 - k) + ":a:h:0\n";
        for (int u = k * 50; u < 600 + k * 50; ++u)
            whole += "g:1:v:900:1:user" + std::to_string(u * 7919 % 10007) + ":h:0\n";
        whole += "@END\n";
    }
    const std::string packed = gzipped(whole);
    // The cut: the shortest that breaks off inside the usage lines of the third snapshot.
    const size_t third = whole.find("USAGE:", whole.find("Start=" + std::to_string(Jan5 + 600)));
    std::string cut, text;
    for (size_t n = packed.size() / 2; n < packed.size() && text.size() <= third + 100; n += 16) {
        cut = packed.substr(0, n);
        text = readableLines(cut);
    }
    ASSERT_GT(text.size(), third + 100);
    ASSERT_LT(text.size(), whole.size() - 100);

    const std::string complete = writeDisk("LMSTAT-prod-0000Z.in.gz", packed);
    const std::string cutCopy = writeDisk("LMSTAT-prod-0000Z-resent.in.gz", cut);
    const std::string plainCopy = writeDisk("LMSTAT-prod-0000Z-resent.in", text);
    auto build = [&](const std::vector<std::string>& paths) {
        Quelto::TempStore store{rig.settings, rig.access, rig.journal};
        Quelto::PollerReader reader{rig.settings, diskAccess, rig.journal, store};
        for (const std::string& path : paths) reader.parseTessalin(path);
        store.commitAll();
        Quelto::EventList events;
        EXPECT_TRUE(store.loadTemp("prod", events));
        rig.products.clear();
        Quelto::ZeroRules zeroRules{rig.settings, rig.journal};
        Quelto::Corrections corrections{rig.settings, rig.journal, zeroRules};
        corrections.correctEvents(rig.product("prod"), events);
        Lines out;
        for (const Event& e : events) out.push_back(describe(e, Jan5));
        store.clear();
        return out;
    };
    const Lines alone = build({complete});
    const Lines gzipFirst = build({complete, cutCopy});
    EXPECT_EQ(gzipFirst, build({complete, plainCopy}));
    EXPECT_EQ(build({cutCopy, complete}), build({plainCopy, complete}));
    EXPECT_NE(gzipFirst, alone);  // the cut copy was read at all
}

}  // namespace
