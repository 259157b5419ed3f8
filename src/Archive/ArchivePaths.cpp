/*
 * Maps a kind, product and day to archive paths, and a day's directory listing back to product
 * names. Every path or name starts from dayStart(), so each second of a GMT day leads to the same
 * file. The directory scan builds its match from plainName(), which keeps writing and recognising
 * names in step. Nothing is cached: lookups ask the file system on each call.
 */
#include "Archive/ArchivePaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>

namespace Quelto {

namespace {

const int64_t Day = 86400;

// Rounds down for times before 1970 too, which a single % would not. For t = -1 the inner
// remainder is -1, adding Day and reducing again gives 86399, and the result is -86400, the start
// of 1969-12-31.
int64_t dayStart(int64_t t) { return t - ((t % Day) + Day) % Day; }

struct tm gmt(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm parts;
    gmtime_r(&tt, &parts);
    return parts;
}

const char* prefix(ArchivePaths::Kind kind) {
    return kind == ArchivePaths::EVENTS ? "EVENTS-" : "DENIALS-";
}

// stat() follows symbolic links, so a link to a regular file counts, while a directory of that
// name does not.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ArchivePaths::usableProduct(const std::string& product) {
    if (product.empty() || product == "." || product == "..") return false;
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, fall below
    // 0x20, and names in UTF-8 would be refused.
    for (unsigned char c : product)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string ArchivePaths::dayDir(const std::string& archive, int64_t day) {
    struct tm p = gmt(dayStart(day));
    char buf[64];
    std::snprintf(buf, sizeof buf, "tessalin/%d/%d/%d/", p.tm_year + 1900, p.tm_mon + 1,
                  p.tm_mday);
    std::string base = archive;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + buf;
}

std::string ArchivePaths::plainName(Kind kind, const std::string& product, int64_t day) {
    struct tm p = gmt(dayStart(day));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT000000Z-", p.tm_year + 1900, p.tm_mon + 1,
                  p.tm_mday);
    return std::string(prefix(kind)) + buf + product + ".in";
}

std::string ArchivePaths::existing(const std::string& archive, Kind kind,
                                   const std::string& product, int64_t day, bool* both) {
    if (both) *both = false;
    // Checked before any path is built, so a name such as "../x" cannot lead out of the day
    // directory.
    if (!usableProduct(product)) return "";
    std::string plain = dayDir(archive, day) + plainName(kind, product, day);
    bool gz = isFile(plain + ".gz"), text = isFile(plain);
    if (both) *both = gz && text;
    return gz ? plain + ".gz" : text ? plain : "";
}

std::set<std::string> ArchivePaths::productsOn(const std::string& archive, Kind kind,
                                               int64_t day) {
    std::set<std::string> out;
    std::string dir = dayDir(archive, day);
    // The prefix is cut off and put back, so head is simply plainName() for an empty product, for
    // example "EVENTS-20030107T000000Z-.in".
    std::string head = std::string(prefix(kind)) + plainName(kind, "", day).substr(
                                                       std::string(prefix(kind)).size());
    head = head.substr(0, head.size() - 3);  // without ".in"
    DIR* d = ::opendir(dir.c_str());
    // A day without a directory gives an empty set, the same as a day without matching files.
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, head.size(), head) != 0) continue;
        std::string rest = name.substr(head.size());
        for (const char* tail : {".in.gz", ".in"}) {
            std::string t = tail;
            // The strict size test demands at least one byte of product before the ending.
            // "both.in" and "both.in.gz" yield the same name, which the set keeps once.
            if (rest.size() > t.size() && rest.compare(rest.size() - t.size(), t.size(), t) == 0) {
                std::string product = rest.substr(0, rest.size() - t.size());
                if (usableProduct(product)) out.insert(product);
                break;
            }
        }
    }
    ::closedir(d);
    return out;
}

}  // namespace Quelto
