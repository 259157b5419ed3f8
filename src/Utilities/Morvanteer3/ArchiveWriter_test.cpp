// Archive writer: snapshot files, event records and their files, status blocks, filtering,
// record numbering, opening and writing failures, plain output and refused product names.
// The writer works over the in-memory file system, and over the disk where gzip output
// and plain names are the point.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "Time/HostZone.h"
#include "Utilities/Morvanteer3/ArchiveWriter.h"
#include "Utilities/Morvanteer3/BuilderTest.h"

using BuilderTest::BuilderRig;
using BuilderTest::TestLog;
using Quelto::DateTime;
using Quelto::Event;

namespace {

// D divides evenly by 86400 (12484 days), so D + n * Day is again a GMT midnight and D - 1 falls
// in the previous GMT day. The expected times and file names below rest on this.
const long D = 1078617600;  // 2004-03-07T00:00:00Z
const long Day = 86400;

// Version, issued and zeroCount keep their defaults, so expected record lines show the first two
// as empty fields and the third as 0 unless a test sets them. The vendor is fixed at "v".
Event usageEvent(long time, Quelto::EventType type, const std::string& feature,
                 const std::string& user, int32_t used, int32_t queued = 0) {
    Event e;
    e.time = static_cast<int32_t>(time);
    e.type = type;
    e.feature = feature;
    e.vendor = "v";
    e.user = user;
    // An event without a user describes a feature as a whole, so it gets no host either; the tests
    // enter such events in knownFeatures.
    e.host = user.empty() ? "" : "h";
    e.used = used;
    e.queued = queued;
    e.source = Quelto::SRC_POLL;
    return e;
}

// Whole file on the disk, decompressed when it is gzip (zlib passes plain files through).
std::string readGzipFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buffer[4096];
    // gzread returns 0 at the end and a negative number on an error. Both end the loop, so append
    // never receives a negative length.
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    gzclose(f);
    return out;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The fixture shares its name with the class under test, so the tests must write
// Quelto::ArchiveWriter for the real one. Member order matters: rig is built from log, and writer
// from parts of rig. The writer keeps references to the settings, which is why SetUp can still
// fill them in after the writer exists.
class ArchiveWriter : public ::testing::Test {
  protected:
    TestLog log;
    std::string archive = "/archive/";
    BuilderRig rig{log.unit()};
    Quelto::ArchiveWriter writer{rig.settings, rig.access, rig.journal};

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // working log.
        ASSERT_TRUE(log.ready);
        rig.settings.archiveDir = archive;
        rig.settings.periodStartGmt = DateTime(D);
        // The period covers the GMT days D, D + Day and D + 2 * Day; its end is exclusive.
        rig.settings.periodEndGmt = DateTime(D + 3 * Day);
    }

    std::string logText() const { return log.text(); }
    Quelto::ProductState& product(const std::string& name) { return rig.product(name); }

    // A missing file yields a marker text instead of an error, so a comparison fails with a
    // readable message.
    std::string readFile(const std::string& path) const {
        return rig.files.exists(path) ? rig.files.text(path) : "<missing>";
    }

    // The files below dir (relative paths, sorted).
    std::vector<std::string> listTree(const std::string& dir) const {
        std::vector<std::string> out;
        for (const std::string& p : rig.files.paths())
            if (p.compare(0, dir.size(), dir) == 0) out.push_back(p.substr(dir.size()));
        return out;
    }

    // The path is built from the current value of archive, so tests that move to the disk must
    // reassign it first. Month and day carry no leading zeros: D with stamp "20040307T000000Z"
    // gives /archive/tessalin/2004/3/7/EVENTS-20040307T000000Z-p.in.gz. The stamp is not derived
    // from day, so the caller must keep the two in step.
    std::string eventsFile(long day, const std::string& stamp, const std::string& product = "p",
                           const std::string& suffix = ".in.gz") const {
        DateTime d(day);
        Quelto::DateT date = d.getDate();
        return archive + "tessalin/" + std::to_string(date.year) + "/" +
               std::to_string(date.month) + "/" + std::to_string(date.day) + "/EVENTS-" + stamp +
               "-" + product + suffix;
    }
};

}  // namespace

TEST_F(ArchiveWriter, RecordLineFields) {
    Event change = usageEvent(D + 5, Quelto::CHANGE, "f", "u", -2, 1);
    change.version = "1.0";
    Event status = usageEvent(D + 6, Quelto::STATUS, "f", "u", 3);
    status.issued = 12;
    status.zeroCount = 4;
    Event zero = usageEvent(D + 7, Quelto::ZERO, "f", "u", 0);
    zero.zeroCount = 2;
    Event mn;
    mn.time = static_cast<int32_t>(D + Day - 1);
    mn.type = Quelto::ZDREND_MN;
    // Fields in order: time, number, product, vendor, feature, version, issued, user, host, used,
    // queued, zeroCount, type code. An issued count of 0 becomes an empty field, while used,
    // queued and zeroCount print their 0.
    const std::vector<std::pair<Event, std::string>> cases = {
        {change, "1078617605;7;p;v;f;1.0;;u;h;-2;1;0;2"},  // a CHANGE is recorded as 2
        {status, "1078617606;8;p;v;f;;12;u;h;3;0;4;2"},
        {zero, "1078617607;9;p;v;f;;;u;h;0;0;2;9"},
        {mn, "1078703999;10;p;;;;;;;0;0;0;8"},
    };
    // The numbers run from 7 to 10 in the order of the cases, matching the second field of each
    // expected line.
    unsigned long number = 7;
    for (const auto& c : cases) EXPECT_EQ(Quelto::ArchiveWriter::recordLine("p", c.first, number++), c.second);

    // The widest numbers of every field, after text already in the line.
    Event wide = usageEvent(INT32_MIN, Quelto::STATUS, "f", "u", INT32_MIN, INT32_MIN);
    wide.issued = UINT32_MAX;
    wide.zeroCount = UINT32_MAX;
    // The cast gives the type code the longest text a 32-bit number can have, 11 characters with
    // the sign, so the last field is stretched like the others.
    wide.type = static_cast<Quelto::EventType>(INT32_MIN);
    std::string line = "before\n";
    Quelto::ArchiveWriter::appendRecordLine(line, "p", wide, ULONG_MAX);
    EXPECT_EQ(line, "before\n-2147483648;18446744073709551615;p;v;f;;4294967295;u;h;-2147483648;"
                    "-2147483648;4294967295;-2147483648");
}

TEST_F(ArchiveWriter, SnapshotFileAndContents) {
    // The host's zone decides the TZ= line, not the current zone a debug log set.
    BuilderTest::ZoneGuard host("Europe/Oslo");
    DateTime zone;
    zone.setTimeZone(-300);
    Quelto::ProductState& cache = product("p");
    Event f1 = usageEvent(D - 50, Quelto::STATUS, "f1", "", 0);
    f1.version = "1.0";
    f1.issued = 4;
    Event f2 = usageEvent(D - 50, Quelto::STATUS, "f2", "", 0);
    cache.knownFeatures[f1.featureKey()] = f1;
    cache.knownFeatures[f2.featureKey()] = f2;
    // f3 is deliberately left out of knownFeatures: only a usage entry mentions it, which tests
    // how the snapshot treats a feature it learns of that way.
    Event f3 = usageEvent(D - 40, Quelto::CHANGE, "f3", "u4", 1);
    f3.version = "3.0";
    f3.issued = 7;
    for (const Event& u : {usageEvent(D - 30, Quelto::STATUS, "f1", "u1", 2),
                           usageEvent(D - 30, Quelto::STATUS, "f1", "u2", 0, 0),
                           usageEvent(D - 30, Quelto::STATUS, "f2", "u3", 0, 1), f3})
        cache.usage.put(u);

    const std::string name = archive + "tessalin/2004/3/7/LMSTAT-20040307T000000Z-p-NESK.in.gz";
    // A usage line holds feature, version, vendor, issued, used, user, host and queued. u2 has
    // nothing used or queued and gets no line, while u3 is listed for its queue of 1 alone. f3
    // appears under USAGE but not under FEATURES, because it was not in the table when that
    // section was written.
    const std::string expected =
        "Type=nesk\nTime=1078617600\nTZ=60\nProduct=p\nServer=\nStart=1078617600\n"
        "End=1078617600\nFEATURES:\nf1:1.0:v:4\nf2::v:\nUSAGE:\n"
        "f1:1.0:v:4:2:u1:h:0\nf2::v::0:u3:h:1\nf3:3.0:v:7:1:u4:h:0\n@END\n";
    writer.makeNesk(product("p"), D);
    EXPECT_EQ(readFile(name), expected);
    // The usage entry was completed from the feature table, and the feature it alone
    // knew joined the table (for later snapshots).
    ASSERT_NE(cache.usage.find(f1.featureKey() + ";u1;h"), nullptr);
    EXPECT_EQ(cache.usage.find(f1.featureKey() + ";u1;h")->state.version, "1.0");
    EXPECT_EQ(cache.knownFeatures.count(f3.featureKey()), 1u);

    // A snapshot of the same midnight is written again from its start.
    cache.knownFeatures.erase(f3.featureKey());
    // f3 was taken out of the table again because the first snapshot had added it; left there, it
    // would now be listed under FEATURES and the text would differ from expected.
    writer.makeNesk(product("p"), D);
    EXPECT_EQ(readFile(name), expected);

    // Nothing known and nothing in use: still a complete snapshot.
        writer.makeNesk(product("q"), D + Day);
    EXPECT_EQ(readFile(archive + "tessalin/2004/3/8/LMSTAT-20040308T000000Z-q-NESK.in.gz"),
              "Type=nesk\nTime=1078704000\nTZ=60\nProduct=q\nServer=\nStart=1078704000\n"
              "End=1078704000\nFEATURES:\nUSAGE:\n@END\n");
    // With UTC configured for the program's own times.
    Quelto::HostZone::setUtc(true);
    writer.makeNesk(product("q"), D + Day);
    // The setting is static and outlives this test, so it is switched back at once to keep later
    // tests on the host's zone.
    Quelto::HostZone::setUtc(false);
    EXPECT_NE(readFile(archive + "tessalin/2004/3/8/LMSTAT-20040308T000000Z-q-NESK.in.gz")
                  .find("\nTZ=0\n"),
              std::string::npos);
    EXPECT_EQ(logText().find("(23.27.03)"), std::string::npos) << logText();
}

TEST_F(ArchiveWriter, RecordsFilteredNumberedAndFiledByGmtDay) {
        Event zdrEnd;
    zdrEnd.time = static_cast<int32_t>(D + 20);
    zdrEnd.type = Quelto::ZDREND;
    // The period end itself is already outside: the records at end and end + 100 are dropped,
    // while the one at end - 1 (1078876799) is kept. Dropped events and the ZDREND use up no
    // number, so the four records that remain are numbered 1 to 4 across both products.
    const long end = D + 3 * Day;
    writer.writeStatusEvent(product("p"), usageEvent(D + 10, Quelto::CHANGE, "f", "u", 1));
    writer.writeStatusEvent(product("p"), zdrEnd);
    writer.writeStatusEvent(product("q"), usageEvent(D + 30, Quelto::STATUS, "f", "u", 2));
    writer.writeStatusEvent(product("p"), usageEvent(D + Day + 5, Quelto::STATUS, "f", "u", 0));
    writer.writeStatusEvent(product("p"), usageEvent(end, Quelto::STATUS, "f", "u", 3));
    writer.writeStatusEvent(product("p"), usageEvent(end + 100, Quelto::STATUS, "f", "u", 3));
    writer.writeStatusEvent(product("p"), usageEvent(end - 1, Quelto::STATUS, "f", "u", 4));
    // The writer holds event files open between records, so they are closed before their contents
    // are compared.
    writer.closeEventFiles();

    EXPECT_EQ(listTree(archive + "tessalin/"),
              (std::vector<std::string>{"2004/3/7/EVENTS-20040307T000000Z-p.in.gz",
                                        "2004/3/7/EVENTS-20040307T000000Z-q.in.gz",
                                        "2004/3/8/EVENTS-20040308T000000Z-p.in.gz",
                                        "2004/3/9/EVENTS-20040309T000000Z-p.in.gz"}));
    EXPECT_EQ(readFile(eventsFile(D, "20040307T000000Z")), "1078617610;1;p;v;f;;;u;h;1;0;0;2\n");
    EXPECT_EQ(readFile(eventsFile(D, "20040307T000000Z", "q")),
              "1078617630;2;q;v;f;;;u;h;2;0;0;2\n");
    EXPECT_EQ(readFile(eventsFile(D + Day, "20040308T000000Z")),
              "1078704005;3;p;v;f;;;u;h;0;0;0;2\n");
    EXPECT_EQ(readFile(eventsFile(D + 2 * Day, "20040309T000000Z")),
              "1078876799;4;p;v;f;;;u;h;4;0;0;2\n");
}

TEST_F(ArchiveWriter, NoValidEventsWritesNothing) {
    Quelto::ProductState& cache = product("p");
    // The product has a known feature and an open use, so without this flag there would be
    // something to write. That makes the flag the only reason for the empty archive.
    cache.noValidEvents = true;
    Event f = usageEvent(D, Quelto::STATUS, "f", "", 0);
    cache.knownFeatures[f.featureKey()] = f;
    Event u = usageEvent(D + 5, Quelto::STATUS, "f", "u", 1);
    cache.usage.put(u);
    writer.makeNesk(product("p"), D);
    writer.writeEventStatus(product("p"), D + 10);
    writer.writeStatusEvent(product("p"), u);
    EXPECT_TRUE(listTree(archive).empty());
    EXPECT_EQ(writer.records(), 0u);
}

TEST_F(ArchiveWriter, StatusBlockRecordsUnwrittenStatesFirst) {
    Quelto::ProductState& cache = product("p");
    // This local midnight lies one hour into the GMT day D, so its status block belongs in the
    // event file of D, not in one of its own.
    const long midnight = D + 3600;
    cache.nextLocalMidnight = midnight + Day;
    Event f = usageEvent(D - 100, Quelto::STATUS, "f", "", 0);
    cache.knownFeatures[f.featureKey()] = f;
    Event written = usageEvent(D + 100, Quelto::STATUS, "f", "a", 1);
    written.written = true;
    // This state is unwritten too, but its time equals nextLocalMidnight, so it gets no record of
    // its own before the block and appears only in block record 3. State c, at D + 200, is first
    // recorded at its own time (record 4, 1078617800) and then again in the block (record 5).
    Event atNext = usageEvent(midnight + Day, Quelto::STATUS, "f", "b", 2);
    Event open = usageEvent(D + 200, Quelto::CHANGE, "f", "c", 3);
    for (const Event& e : {written, atNext, open}) cache.usage.put(e);

    writer.writeEventStatus(product("p"), midnight);
    writer.closeEventFiles();
    EXPECT_EQ(readFile(eventsFile(D, "20040307T000000Z")),
              "1078621200;1;p;v;f;;;;;0;0;0;2\n"
              "1078621200;2;p;v;f;;;a;h;1;0;0;2\n"
              "1078621200;3;p;v;f;;;b;h;2;0;0;2\n"
              "1078617800;4;p;v;f;;;c;h;3;0;0;2\n"
              "1078621200;5;p;v;f;;;c;h;3;0;0;2\n");
    // The block leaves the states marked as written and dated at the midnight. Assembly::process
    // relies on the mark: it records a state before changing it only when written is false.
    for (const Quelto::OpenUses::Use* use : cache.usage.inKeyOrder()) {
        EXPECT_TRUE(use->state.written);
        EXPECT_EQ(use->state.time, midnight);
    }
    EXPECT_EQ(cache.knownFeatures.begin()->second.time, midnight);
}

TEST_F(ArchiveWriter, FailedOpenIsLoggedAndRetried) {
    const std::string events = eventsFile(D, "20040307T000000Z");
    const std::string snapshot = archive + "tessalin/2004/3/7/LMSTAT-20040307T000000Z-p-NESK.in.gz";
    rig.files.refuse(events);
    rig.files.refuse(snapshot);

    writer.makeNesk(product("p"), D);
    writer.writeStatusEvent(product("p"), usageEvent(D + 1, Quelto::STATUS, "f", "u", 1));
    writer.writeStatusEvent(product("p"), usageEvent(D + 2, Quelto::STATUS, "f", "u", 2));
    std::string text = logText();
    EXPECT_EQ(occurrences(text, "Failed to open output file \"" + snapshot + "\""), 1u) << text;
    // Two messages for two records show that a failed opening is not remembered; the next record
    // of that day tries again.
    EXPECT_EQ(occurrences(text, "Failed to open output file \"" + events + "\""), 2u) << text;

    // Once the way is free, the next record of the day opens the file after all.
    rig.files.accept(events);
    writer.writeStatusEvent(product("p"), usageEvent(D + 3, Quelto::STATUS, "f", "u", 3));
    writer.closeEventFiles();
    // The record written after the refusals has number 1: the two lost records took no number, and
    // they are not made up for later.
    EXPECT_EQ(readFile(events), "1078617603;1;p;v;f;;;u;h;3;0;0;2\n");
}

TEST_F(ArchiveWriter, FailedWritesAreLogged) {
    const std::string events = eventsFile(D, "20040307T000000Z");
    const std::string snapshot = archive + "tessalin/2004/3/7/LMSTAT-20040307T000000Z-p-NESK.in.gz";
    rig.files.failWrites(events);
    rig.files.failWrites(snapshot);

    writer.makeNesk(product("p"), D);
    writer.writeStatusEvent(product("p"), usageEvent(D + 1, Quelto::STATUS, "f", "u", 1));
    // The log is read only after closing, so the failure is seen whether it surfaces during the
    // write or at the close.
    writer.closeEventFiles();
    std::string text = logText();
    EXPECT_NE(text.find("Failed to write to output file \"" + snapshot + "\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("Failed to write to output file \"" + events + "\""), std::string::npos)
        << text;
    // A damaged file does not stay under an archive name, and the build is incomplete.
    EXPECT_FALSE(rig.files.exists(events));
    EXPECT_FALSE(rig.files.exists(snapshot));
    EXPECT_TRUE(rig.journal.isIncomplete());
}

TEST_F(ArchiveWriter, EventFileEmptiedOnlyOnFirstOpeningInsideThePeriod) {
    rig.settings.periodStartGmt = DateTime(D);
    // The period now ends after two days: day1 and day2 lie inside it, and the file called before
    // lies on the day ahead of it.
    rig.settings.periodEndGmt = DateTime(D + 2 * Day);
    // In memory, and on the disk, where the files are gzip and appending adds to them.
    Quelto::RealFileSystem disk;
    Quelto::FileAccess diskAccess(disk, rig.journal);
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "disk" : "memory");
        archive = onDisk ? log.dir / "archive/" : "/archive/";
        rig.settings.archiveDir = archive;
        // Each pass needs its own writer, since the numbering and the set of files already opened
        // belong to the writer and must start afresh.
        Quelto::ArchiveWriter w(rig.settings, onDisk ? diskAccess : rig.access, rig.journal);
        const std::string before = eventsFile(D - Day, "20040306T000000Z");
        const std::string day1 = eventsFile(D, "20040307T000000Z");
        const std::string day2 = eventsFile(D + Day, "20040308T000000Z");
        auto put = [&](const std::string& path, const std::string& text) {
            if (!onDisk) return rig.files.setFile(path, text);
            disk.makeDirectories(path.substr(0, path.rfind('/') + 1));
            Quelto::testutil::writeGzip(path, text);
        };
        auto get = [&](const std::string& path) {
            return onDisk ? readGzipFile(path) : readFile(path);
        };
        put(before, "from an earlier run\n");
        put(day1, "stale\n");

        // The times jump between three days while a product has room for only two open files, so a
        // file must be given up and reopened. Record 2 opens day1 for the first time and removes
        // "stale"; record 5 returns to day1 and must add to it, not empty it. Record 4 falls
        // before the period, so the older text there stays.
        for (long t : {D + Day + 5, D + 10, D + Day + 6, D - Day + 3, D + 11})
            w.writeStatusEvent(product("p"), usageEvent(t, Quelto::STATUS, "f", "u", 1));
        w.closeEventFiles();

        EXPECT_EQ(get(day1),
                  "1078617610;2;p;v;f;;;u;h;1;0;0;2\n1078617611;5;p;v;f;;;u;h;1;0;0;2\n");
        EXPECT_EQ(get(day2),
                  "1078704005;1;p;v;f;;;u;h;1;0;0;2\n1078704006;3;p;v;f;;;u;h;1;0;0;2\n");
        EXPECT_EQ(get(before), "from an earlier run\n1078531203;4;p;v;f;;;u;h;1;0;0;2\n");

        // The same period built again: the day before holds this period's record once.
        Quelto::ArchiveWriter again(rig.settings, onDisk ? diskAccess : rig.access, rig.journal);
        // The new writer numbers from 1 again, so the same five events produce the same lines. The
        // earlier day's file must first lose what the previous build of this period added, or
        // record 4 would stand there twice.
        for (long t : {D + Day + 5, D + 10, D + Day + 6, D - Day + 3, D + 11})
            again.writeStatusEvent(product("p"), usageEvent(t, Quelto::STATUS, "f", "u", 1));
        again.closeEventFiles();
        EXPECT_EQ(get(before), "from an earlier run\n1078531203;4;p;v;f;;;u;h;1;0;0;2\n");
    }
}

TEST_F(ArchiveWriter, PlainOutputWhenCompressionIsOff) {
    // On the disk: the names without ".gz" hold plain text.
    Quelto::RealFileSystem disk;
    Quelto::FileAccess diskAccess(disk, rig.journal);
    archive = log.dir / "archive/";
    rig.settings.archiveDir = archive;
    rig.settings.compress = false;
    Quelto::ArchiveWriter w(rig.settings, diskAccess, rig.journal);
    Quelto::ProductState& cache = product("p");
    Event f = usageEvent(D, Quelto::STATUS, "f", "", 0);
    cache.knownFeatures[f.featureKey()] = f;
    w.makeNesk(cache, D);
    w.writeStatusEvent(cache, usageEvent(D + 1, Quelto::STATUS, "f", "u", 1));
    // A day before the period is appended to, and a missing file is created for it.
    w.writeStatusEvent(cache, usageEvent(D - 1, Quelto::STATUS, "f", "u", 2));
    w.closeEventFiles();
    using Quelto::testutil::readFile;
    // The using declaration hides the fixture's own readFile, which looks in memory; here the
    // files are on the disk. The record has number 2 because it was written second, although its
    // time is the earlier one.
    EXPECT_EQ(readFile(eventsFile(D - Day, "20040306T000000Z", "p", ".in")),
              "1078617599;2;p;v;f;;;u;h;2;0;0;2\n");
    // Beside it, the hidden record of what it held before this period extended it.
    EXPECT_EQ(disk.list(archive + "tessalin/2004/3/6/", "*.in*"),
              (std::vector<std::string>{".nesk-extended.EVENTS-20040306T000000Z-p.in.record",
                                        "EVENTS-20040306T000000Z-p.in"}));
    // The pattern would also match names ending in ".in.gz", so a file compressed by mistake would
    // show up. No hidden record appears here, as this day lies inside the period.
    EXPECT_EQ(disk.list(archive + "tessalin/2004/3/7/", "*.in*"),
              (std::vector<std::string>{"EVENTS-20040307T000000Z-p.in",
                                        "LMSTAT-20040307T000000Z-p-NESK.in"}));
    EXPECT_EQ(readFile(eventsFile(D, "20040307T000000Z", "p", ".in")),
              "1078617601;1;p;v;f;;;u;h;1;0;0;2\n");
    std::string snapshot =
        readFile(archive + "tessalin/2004/3/7/LMSTAT-20040307T000000Z-p-NESK.in");
    // Only the first 10 characters are compared, because the TZ line further down depends on the
    // host's zone, which this test does not fix.
    EXPECT_EQ(snapshot.compare(0, 10, "Type=nesk\n"), 0) << snapshot;
}

TEST_F(ArchiveWriter, RefusedProductNamesWriteNothing) {
    // The names contain a slash or are "..", so used in a path they could lead out of the day
    // directory.
    for (const char* bad : {"../../escape", "a/b", ".."}) {
        writer.makeNesk(product(bad), D);
        writer.writeStatusEvent(product(bad), usageEvent(D + 1, Quelto::STATUS, "f", "u", 1));
    }
    // No file was written anywhere.
    EXPECT_TRUE(rig.files.paths().empty());
    // Three names with two calls each give six messages: both the snapshot and the event path
    // check the name and log the refusal.
    EXPECT_EQ(occurrences(logText(), "(23.27.12)"), 6u) << logText();
}
