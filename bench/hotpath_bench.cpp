// Micro-benchmarks of the per-line and per-event paths of a build: reading lines from gzip
// and plain files, matching a debug-log line against the time-stamp pattern, an event's
// record line there and back, saving a product-day to its temporary file and loading it back
// in time order, placing events with insertEvent, building archive record lines, and
// interning names.
//
//   hotpath_bench --benchmark_filter=Lines      the file layer only
//
// Items per second are lines or events. Files live in a fresh directory below /tmp that is
// removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Exception/FileException.h"
#include "File/FileFactory.h"
#include "Logger/LoggerUnit.h"
#include "Tools/Name.h"
#include "Tools/StringTools.h"
#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/ArchiveWriter.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/TempStore.h"

using Quelto::Event;

namespace {

const int32_t DayStart = 1078617600;  // 2004-03-07T00:00:00Z

// A scratch directory for the whole program run.
const std::string& scratch() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/nesk_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    }
    return dir;
}

// A debug-log line as the license daemons write it.
std::string logLine(std::mt19937& random) {
    char text[160];
    unsigned user = random() % 3000, feature = random() % 40;
    std::snprintf(text, sizeof text, "%2u:%02u:%02u (vendord) %s: \"feature%u\" user%u@host%u",
                  static_cast<unsigned>(random() % 24), static_cast<unsigned>(random() % 60),
                  static_cast<unsigned>(random() % 60), random() % 2 ? "OUT" : "IN", feature, user,
                  user % 400);
    return text;
}

std::string writeLines(const std::string& name, long lines, bool compressed) {
    std::mt19937 random(7);
    std::string text;
    for (long i = 0; i < lines; ++i) text += logLine(random) + "\n";
    std::string path = scratch() + "/" + name;
    if (compressed) {
        gzFile f = gzopen(path.c_str(), "wb6");
        gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
        gzclose(f);
    } else {
        std::ofstream(path, std::ios::binary) << text;
    }
    return path;
}

void readLines(benchmark::State& state, bool compressed) {
    const std::string path =
        writeLines(compressed ? "lines.gz" : "lines.txt", state.range(0), compressed);
    for (auto _ : state) {
        Quelto::SmartPointer<Quelto::FileBase> file = Quelto::FileFactory::get(path);
        file->open(Quelto::ACCESS_READ);
        long count = 0;
        try {
            while (!file->atEOF()) {
                std::string line = file->readLine();
                benchmark::DoNotOptimize(line.data());
                ++count;
            }
        } catch (Quelto::FileException& e) {
            if (e.getCode() != Quelto::FileException::FL_EOF) state.SkipWithError("read failed");
        }
        file->close();
        if (count < state.range(0)) state.SkipWithError("lines missing");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void GzipLines(benchmark::State& state) { readLines(state, true); }
void PlainLines(benchmark::State& state) { readLines(state, false); }

void TimeStampPattern(benchmark::State& state) {
    std::mt19937 random(3);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(logLine(random));
    for (auto _ : state) {
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(
                Quelto::StringTools::patternMatch("?*:?*:?* (?*) ?*: ?*", line));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}

Event useEvent(int32_t time, unsigned user, int32_t used) {
    Event e;
    e.time = time;
    e.type = Quelto::CHANGE;
    e.source = Quelto::SRC_ZDR;
    e.feature = "feature" + std::to_string(user % 40);
    e.version = "11.0";
    e.vendor = "vendord";
    e.issued = 40;
    e.user = "user" + std::to_string(user);
    e.host = "host" + std::to_string(user % 400);
    e.used = used;
    return e;
}

// A product-day's events in reading order: a poll of 20 events every 300 seconds, and
// checkouts and check-ins in time order between them.
std::vector<Event> dayEvents(long n) {
    std::mt19937 random(11);
    std::vector<Event> out;
    int32_t t = DayStart;
    while (static_cast<long>(out.size()) < n) {
        if ((t - DayStart) % 300 == 0) {
            Event poll = useEvent(t, 0, 0);
            poll.type = Quelto::POLLSTART;
            poll.source = Quelto::SRC_POLL;
            out.push_back(poll);
            for (unsigned u = 1; u < 20; ++u) {
                Event s = useEvent(t, u, 1);
                s.type = Quelto::STATUS;
                s.source = Quelto::SRC_POLL;
                out.push_back(s);
            }
        }
        unsigned user = random() % 3000;
        out.push_back(useEvent(t, user, random() % 2 ? 1 : -1));
        if (random() % 4 == 0) ++t;
    }
    return out;
}

void RecordRoundTrip(benchmark::State& state) {
    const std::vector<Event> events = dayEvents(1000);
    Event back;
    for (auto _ : state) {
        for (const Event& e : events) {
            std::string line = e.toRecord();
            benchmark::DoNotOptimize(back.fromRecord(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(events.size()));
}

void SaveAndLoadDay(benchmark::State& state) {
    Quelto::LoggerUnit::setGlobalDebugLevel(0);
    const std::vector<Event> events = dayEvents(state.range(0));
    for (auto _ : state) {
        Quelto::Settings settings;
        settings.tempDir = scratch() + "/";
        Quelto::RealFileSystem files;
        Quelto::Journal journal;
        Quelto::FileAccess access(files, journal);
        Quelto::TempStore store(settings, access, journal);
        for (const Event& e : events) store.saveTemp("p", e);
        store.commitAll();
        Quelto::EventList loaded;
        if (!store.loadTemp("p", loaded) || loaded.size() != events.size())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InsertInOrder(benchmark::State& state) {
    const std::vector<Event> events = dayEvents(state.range(0));
    for (auto _ : state) {
        Quelto::EventList list;
        Quelto::EventList::iterator hint = list.end();
        for (const Event& e : events) Quelto::TempStore::insertEvent(list, e, hint, true);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ArchiveRecordLine(benchmark::State& state) {
    const std::vector<Event> events = dayEvents(1000);
    unsigned long number = 0;
    for (auto _ : state) {
        for (const Event& e : events) {
            std::string line = Quelto::ArchiveWriter::recordLine("product", e, ++number);
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(events.size()));
}

// Interning the names of debug-log lines and records: users, hosts and features repeat, in
// an order that mixes them. The argument is the number of users: with tens of thousands
// (each on a host of its own) the names no longer fit the processor's caches.
void InternNames(benchmark::State& state) {
    const unsigned users = static_cast<unsigned>(state.range(0));
    const bool ownHosts = users > 5000;
    std::vector<std::string> texts;
    std::mt19937 random(5);
    const std::size_t count = ownHosts ? 1u << 20 : 4096;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned user = random() % users;
        switch (random() % 3) {
            case 0:
                texts.push_back("user" + std::to_string(user));
                break;
            case 1:
                texts.push_back(ownHosts ? "ws-user" + std::to_string(user)
                                         : "ws-" + std::to_string(random() % 500) +
                                               ".eng.example.com");
                break;
            default:
                texts.push_back("FEATURE_" + std::to_string(random() % 40));
                break;
        }
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            Quelto::Name name(text);
            benchmark::DoNotOptimize(name.id());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}

}  // namespace

BENCHMARK(GzipLines)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLines)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(TimeStampPattern);
BENCHMARK(RecordRoundTrip);
BENCHMARK(SaveAndLoadDay)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertInOrder)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveRecordLine);
BENCHMARK(InternNames)->Arg(5000)->Arg(60000);
