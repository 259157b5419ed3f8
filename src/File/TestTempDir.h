// Test support: a fresh temporary directory (removed with its content on destruction) and
// small helpers to write, read, compress and decompress whole files.
#ifndef QUELTO_TESTTEMPDIR_H
#define QUELTO_TESTTEMPDIR_H

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace Quelto {
namespace testutil {

class TestTempDir {
  public:
    TestTempDir() {
        char pattern[] = "/tmp/nesk-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        dir = made ? made : "";
    }
    ~TestTempDir() {
        if (dir.empty()) return;
        // Make everything removable again (tests may leave read-only files behind).
        ::nftw(
            dir.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) {
                ::chmod(p, 0755);
                return 0;
            },
            16, FTW_PHYS);
        ::nftw(
            dir.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }

  private:
    std::string dir;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool fileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes `text` gzip-compressed as one member.
inline void writeGzip(const std::string& path, const std::string& text) {
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!text.empty()) gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
}

// The decompressed content; `ok` is false when zlib reports an error.
inline std::string readGzip(const std::string& path, bool* ok = nullptr) {
    std::string out;
    gzFile gz = gzopen(path.c_str(), "rb");
    bool good = gz != nullptr;
    if (gz) {
        char buffer[4096];
        int got;
        while ((got = gzread(gz, buffer, sizeof buffer)) > 0) out.append(buffer, got);
        int error = Z_OK;
        gzerror(gz, &error);
        if (got < 0 || error != Z_OK) good = false;
        if (gzclose(gz) != Z_OK) good = false;
    }
    if (ok) *ok = good;
    return out;
}

// What zlib's inflate makes of gzip bytes, member after member, up to the first damage: the
// text a file cut short can give back.
inline std::string inflatePrefix(const std::string& packed) {
    std::string out;
    z_stream zs = {};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    unsigned char chunk[4096];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int rc = inflate(&zs, Z_SYNC_FLUSH);
        out.append(reinterpret_cast<char*>(chunk), sizeof chunk - zs.avail_out);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) break;
            inflateReset(&zs);
        } else if (rc != Z_OK) {
            break;
        }
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace testutil
}  // namespace Quelto

#endif
