// Feeds arbitrary bytes to both input readers: as a poller file, as a server debug-log slice
// and, under a gzip name, through the gzip reader. Reading must neither crash nor hang, and
// every staged event must be a record line that loads back.
#include <ftw.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "File/FileUtils.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"
#include "Time/DateTime.h"
#include "File/RealFileSystem.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/LogReader.h"
#include "Utilities/Morvanteer3/PollerReader.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/TempStore.h"

namespace {

// Drops every record: the fuzzer exercises formatting up to the messenger, not the file.
class NullMessenger : public Quelto::LogMessenger {
  public:
    bool send(const std::string&) override { return true; }
};

std::string& scratchPath() {
    static std::string path;
    return path;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

// Removes the scratch directory when the fuzzer exits.
void removeScratch() {
    if (!scratchPath().empty()) nftw(scratchPath().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string scratchDir() {
    std::string& path = scratchPath();
    if (path.empty()) {
        char pattern[] = "/tmp/readers_fuzz-XXXXXX";
        if (mkdtemp(pattern)) {
            path = std::string(pattern) + "/";
            std::atexit(removeScratch);
        }
    }
    return path;
}

// The readers and the temporary store, set up once: a logger that drops its records, a
// scratch temporary directory, and the day 2003-01-05 as the day being built.
struct Stages {
    Stages()
        : centre(new Quelto::LoggerCentre(
              23, Quelto::SmartPointer<Quelto::LogMessenger>(new NullMessenger))),
          unit(new Quelto::LoggerUnit(centre, 27)),
          journal(unit.get()),
          access(files, journal),
          store(settings, access, journal),
          poller(settings, access, journal, store),
          log(settings, day, access, journal, store) {
        settings.tempDir = scratchDir() + "temp/";
        day.dayStart = 1041724800L;
        day.dayEnd = day.dayStart + 86400;
    }

    Quelto::SmartPointer<Quelto::LoggerCentre> centre;
    Quelto::SmartPointer<Quelto::LoggerUnit> unit;
    Quelto::Settings settings;
    Quelto::DayBounds day;
    Quelto::RealFileSystem files;
    Quelto::Journal journal;
    Quelto::FileAccess access;
    Quelto::TempStore store;
    Quelto::PollerReader poller;
    Quelto::LogReader log;
};

Stages& stages() {
    static Stages* made = new Stages;
    return *made;
}

void writeInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quelto;
    const std::string dir = scratchDir();
    if (dir.empty()) return 0;
    Stages& run = stages();
    LoggerUnit::setGlobalDebugLevel(5);  // run every debug line's formatting too
    run.settings.forceLowerUser = size % 2 == 1;
    run.settings.forceLowerHost = size % 3 == 1;

    const std::string poller = dir + "LMSTAT-fuzz.in";
    const std::string slice = dir + "fuzz-1.in";
    const std::string packed = dir + "fuzz-2.in.gz";
    writeInput(poller, data, size);
    writeInput(slice, data, size);
    writeInput(packed, data, size);

    run.poller.parseTessalin(poller);
    run.log.parseZaldor(slice);
    run.log.parseZaldor(packed);

    run.store.commitAll();
    for (const std::string& product : run.store.products()) {
        EventList events;
        // Loading reads every record back; a record that does not load is a fault.
        if (!run.store.loadTemp(product, events)) abort();
    }
    run.store.clear();
    // The log reader makes its section's zone the current zone; start each input afresh.
    DateTime().resetTimeZone();
    return 0;
}
