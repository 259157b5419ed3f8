// Feeds arbitrary bytes to the configuration reader as a file and looks up a few paths with
// every getter: parsing and look-ups must neither crash, hang nor grow without bound.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "Config/ConfReader.h"
#include "Logger/ConfLogger.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"

namespace {

// Drops every record: the fuzzer exercises formatting up to the messenger, not the file.
class NullMessenger : public Quelto::LogMessenger {
  public:
    bool send(const std::string&) override { return true; }
};

std::string scratchFile() {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/conf_fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path = pattern;
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quelto;
    static SmartPointer<LoggerCentre> centre(
        new LoggerCentre(23, SmartPointer<LogMessenger>(new NullMessenger)));
    LoggerUnit::setGlobalDebugLevel(5);  // run every debug line's formatting too

    const std::string file = scratchFile();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    ConfReader reader(std::make_shared<ConfLogger>(centre));
    reader.buildDOM(file);

    // Paths: fixed ones, plus the children of a few top-level objects.
    std::list<std::string> paths = {"nesk.archive-dir", "Quelto.directories.log", "a", "a.b", ""};
    for (const char* top : {"nesk", "Quelto", "log", "a"}) {
        std::list<std::string> names;
        reader.getSubObjects(top, names);
        for (const std::string& n : names) paths.push_back(std::string(top) + "." + n);
    }
    int budget = 64;
    for (const std::string& p : paths) {
        if (--budget < 0) break;
        std::string s;
        bool b;
        long l;
        double d;
        unsigned short port;
        DateTimeT dt;
        DateT date;
        TimeT time;
        SpanT span;
        reader.verify(p);
        reader.getString(p, s, true, true);
        reader.getBool(p, b);
        reader.getInteger(p, l);
        reader.getReal(p, d);
        reader.getDirName(p, s);
        reader.getFileName(p, s);
        reader.getDateTime(p, dt);
        reader.getDate(p, date);
        reader.getTime(p, time);
        reader.getTimeSpan(p, span);
        reader.getNetworkAddress(p, s);
        reader.getNetworkIP(p, l);
        reader.getNetworkPort(p, port);
    }
    reader.add2DOM("a", std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
