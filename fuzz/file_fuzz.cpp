// Feeds arbitrary bytes to the file layer: as a file of their own (the factory chooses
// plain or gzip by content, so bytes starting with the gzip magic number exercise damaged
// gzip data) and gzip-compressed. Every file is read line by line through
// FileFactory::get and readLine until the end or an exception. Checked: nothing crashes,
// valid content reads back completely (no read error, every byte but the line ends
// delivered), and only file exceptions come out.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Exception/FileException.h"
#include "File/FileFactory.h"

using namespace Quelto;

namespace {

char WorkDir[] = "/tmp/nesk-file-fuzz-XXXXXX";

void removeWorkDir() {
    for (const char* name : {"/input.in", "/input.in.gz", "/packed.in"}) {
        std::remove((std::string(WorkDir) + name).c_str());
    }
    ::rmdir(WorkDir);
}

const std::string& workDir() {
    static const std::string dir = [] {
        if (!mkdtemp(WorkDir)) abort();
        std::atexit(removeWorkDir);
        return std::string(WorkDir);
    }();
    return dir;
}

void writeRaw(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}

void writeCompressed(const std::string& path, const uint8_t* data, size_t size) {
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!gz) abort();
    if (size > 0 && gzwrite(gz, data, static_cast<unsigned>(size)) != static_cast<int>(size)) {
        abort();
    }
    gzclose(gz);
}

// Reads every line; returns the total length of the lines, or -1 after a read error.
long long readLines(const std::string& path, int& type) {
    SmartPointer<FileBase> file = FileFactory::get(path);
    if (file.isNull()) abort();
    type = file->getType();
    long long total = 0;
    try {
        file->open(ACCESS_READ);
        while (!file->atEOF()) total += static_cast<long long>(file->readLine().size());
    } catch (const FileException& e) {
        if (e.getCode() != FileException::FL_EOF) total = -1;
    }
    file->close();
    return total;
}

size_t count(const uint8_t* data, size_t size, uint8_t byte) {
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) n += data[i] == byte;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string raw = workDir() + "/input.in";
    const std::string named = workDir() + "/input.in.gz";
    const std::string packed = workDir() + "/packed.in";
    size_t lineFeeds = count(data, size, '\n');
    int type = -1;

    writeRaw(raw, data, size);
    long long total = readLines(raw, type);
    bool magic = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    if (type != (magic ? 1 : 0)) abort();
    // A plain file gives back every byte except line feeds and carriage returns.
    if (!magic && total != static_cast<long long>(size - lineFeeds - count(data, size, '\r'))) {
        abort();
    }

    writeRaw(named, data, size);
    readLines(named, type);

    writeCompressed(packed, data, size);
    total = readLines(packed, type);
    // Valid gzip data never gives a read error; carriage returns stay in gzip lines.
    if (type != 1 || total != static_cast<long long>(size - lineFeeds)) abort();
    return 0;
}
