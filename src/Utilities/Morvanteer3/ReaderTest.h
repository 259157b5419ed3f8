// The fixture of the reader tests: a poller reader and a debug-log reader over the
// in-memory file system (and two over the disk, for the tests where the disk is the
// point), handing their events to a sink that collects them per product.
#ifndef QUELTO_READERTEST_H
#define QUELTO_READERTEST_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/DenialSink.h"
#include "Utilities/Morvanteer3/EventSink.h"
#include "Utilities/Morvanteer3/LogReader.h"
#include "Utilities/Morvanteer3/PollerReader.h"

namespace ReaderTest {

using Quelto::Event;
typedef std::vector<std::string> Lines;

const long Jan5 = 1041724800L;  // 2003-01-05T00:00:00Z

const char* const TypeNames[] = {"UNDEF",     "CHANGE",  "STATUS", "SHUTDOWN",  "STARTUP",
                                 "POLLSTART", "POLLEND", "ZDREND", "ZDREND_MN", "ZERO"};

// Every stored field of an event, the time relative to `base`:
// "TYPE +t feature:version:vendor:issued user@host used/queued e<endTime> s<source>".
inline std::string describe(const Event& e, long base) {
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
inline Lines abbreviate(Lines lines, const std::string& text, const std::string& name) {
    for (std::string& line : lines)
        for (size_t p = line.find(text); p != std::string::npos; p = line.find(text, p))
            line.replace(p, text.size(), name);
    return lines;
}

inline std::string gzipped(const std::string& content) {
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

// The events the readers hand over, per product, in the order they came.
class CollectingSink : public Quelto::EventSink {
  public:
    void saveTemp(const std::string& product, const Event& event) override {
        events[product].push_back(event);
    }
    std::map<std::string, std::vector<Event>> events;
};

// The denials the debug-log reader hands over, in the order they came.
class CollectingDenials : public Quelto::DenialSink {
  public:
    void saveDenial(const Quelto::DenialRecord& denial) override { denials.push_back(denial); }
    std::vector<Quelto::DenialRecord> denials;
};

class Readers : public ::testing::Test {
  protected:
    BuilderTest::TestLog log;
    const std::string dir = "/in";
    BuilderTest::BuilderRig rig{log.unit()};
    Quelto::DayBounds day;
    CollectingSink sink;
    CollectingDenials denialSink;
    Quelto::PollerReader pollerReader{rig.settings, rig.access, rig.journal, sink};
    Quelto::LogReader logReader{rig.settings, day, rig.access, rig.journal, sink, &denialSink};
    Quelto::RealFileSystem disk;
    Quelto::FileAccess diskAccess{disk, rig.journal};
    Quelto::PollerReader diskPollerReader{rig.settings, diskAccess, rig.journal, sink};
    Quelto::LogReader diskLogReader{rig.settings, day, diskAccess, rig.journal, sink};

    void SetUp() override {
        ASSERT_TRUE(log.ready);
        Quelto::LoggerUnit::setGlobalDebugLevel(1);
        day.dayStart = Jan5;
        day.dayEnd = Jan5 + 86400;
    }

    // The log reader makes its section's zone the process-wide current zone.
    void TearDown() override { Quelto::DateTime().resetTimeZone(); }

    std::string logText() const { return log.text(); }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = dir + "/" + name;
        rig.files.setFile(path, content);
        return path;
    }

    std::string writeDisk(const std::string& name, const std::string& content) {
        const std::string path = log.dir / name;
        Quelto::testutil::writeFile(path, content);
        return path;
    }

    // The events of every product, in the order the readers handed them over; the sink is
    // emptied.
    std::map<std::string, Lines> takeStaged(long base) {
        std::map<std::string, Lines> out;
        for (const auto& entry : sink.events) {
            Lines& lines = out[entry.first];
            for (const Event& e : entry.second) lines.push_back(describe(e, base));
        }
        sink.events.clear();
        return out;
    }

    Lines poll(const std::string& content, const std::string& product = "prod") {
        pollerReader.parseTessalin(write("LMSTAT-x.in", content));
        return takeStaged(Jan5)[product];
    }

    Lines slice(const std::string& content, long base, const std::string& product = "prod") {
        logReader.parseZaldor(write("prod-1.in", content));
        return takeStaged(base)[product];
    }
};

}  // namespace ReaderTest

#endif
