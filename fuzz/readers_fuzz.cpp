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
#include "Utilities/Morvanteer3/NESK.h"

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

// The builder, configured once: loggers that drop their records, a scratch temporary
// directory, and the day 2003-01-05 as the day being built.
Quelto::NESK& builder() {
    using namespace Quelto;
    static NESK* nesk = nullptr;
    if (!nesk) {
        nesk = new NESK;
        nesk->loggerParams.centre = SmartPointer<LoggerCentre>(
            new LoggerCentre(23, SmartPointer<LogMessenger>(new NullMessenger)));
        nesk->loggerParams.unit =
            SmartPointer<LoggerUnit>(new LoggerUnit(nesk->loggerParams.centre, 27));
        nesk->tempDir = scratchDir() + "temp/";
        nesk->dayStart = 1041724800L;
        nesk->dayEnd = nesk->dayStart + 86400;
    }
    return *nesk;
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
    NESK& nesk = builder();
    LoggerUnit::setGlobalDebugLevel(5);  // run every debug line's formatting too
    nesk.forceLowerUser = size % 2 == 1;
    nesk.forceLowerHost = size % 3 == 1;

    const std::string poller = dir + "LMSTAT-fuzz.in";
    const std::string slice = dir + "fuzz-1.in";
    const std::string packed = dir + "fuzz-2.in.gz";
    writeInput(poller, data, size);
    writeInput(slice, data, size);
    writeInput(packed, data, size);

    nesk.parseTessalin(poller);
    nesk.parseZaldor(slice);
    nesk.parseZaldor(packed);

    for (auto& entry : nesk.tempFiles) {
        if (entry.second.isNull()) continue;
        std::string name = entry.second->getFileName();
        entry.second->close();
        NESK::EventList events;
        // Loading reads every record back; a record that does not load is a fault.
        if (!nesk.loadTemp(entry.first, events)) abort();
        std::remove(name.c_str());
    }
    nesk.tempFiles.clear();
    nesk.rejectedProducts.clear();
    // The log reader makes its section's zone the current zone; start each input afresh.
    DateTime().resetTimeZone();
    return 0;
}
