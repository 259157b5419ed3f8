/*
 * Turns an instant into the directories and file names used below the archive, checks product
 * names and the archive itself, and creates missing directories. Date and time of day both rest on
 * dayStart, so directory, slice name and stamp agree on where a day begins. The only state is dir,
 * which the constructor ends in a slash and the path methods extend. Nothing here calls
 * validProductName or checkArchive on the way to a path, so the caller runs them first.
 */
#include "Import/ArchiveLayout.h"

#include <date/date.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Quelto {

namespace {

// dayStart returns a multiple of 86400, so the division is exact before 1970 too: -1 gives -86400,
// then day -1, 1969-12-31. Dividing -1 itself would truncate to day 0.
date::year_month_day civil(int64_t instant) {
    return date::year_month_day{
        date::sys_days{date::days{ArchiveLayout::dayStart(instant) / 86400}}};
}

}  // namespace

ArchiveLayout::ArchiveLayout(const std::string& archiveDir) : dir(archiveDir) {
    // dayDirectory appends to dir without a separator of its own, and makeDayDirectory starts its
    // scan at dir.size(); both need this slash.
    if (dir.empty() || dir.back() != '/') dir += '/';
}

bool ArchiveLayout::validProductName(const std::string& name, std::string& why) {
    if (name.empty()) {
        why = "the product name is empty";
        return false;
    }
    if (name == "." || name == "..") {
        why = "the product name \"" + name + "\" names a directory";
        return false;
    }
    if (name.size() > MaxProductName) {
        why = "the product name is longer than " + std::to_string(MaxProductName) + " bytes";
        return false;
    }
    // As a signed char, a byte from 0x80 up would be negative and fall below 0x20. Unsigned, it
    // passes, so UTF-8 names are accepted.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') {
            why = "the product name holds a path separator";
            return false;
        }
        if (c < 0x20 || c == 0x7F) {
            why = "the product name holds a control byte";
            return false;
        }
    }
    return true;
}

bool ArchiveLayout::checkArchive(std::string& why) const {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        why = "archive directory \"" + dir + "\": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "archive directory \"" + dir + "\" is not a directory";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        why = "archive directory \"" + dir + "\" is not writable";
        return false;
    }
    return true;
}

int64_t ArchiveLayout::dayStart(int64_t instant) {
    // The remainder takes the sign of the instant: for -1 it is -1, which becomes 86399, and the
    // result is -86400.
    int64_t r = instant % 86400;
    if (r < 0) r += 86400;
    return instant - r;
}

std::string ArchiveLayout::dayDirectory(const std::string& sub, int64_t instant) const {
    date::year_month_day ymd = civil(instant);
    return dir + sub + "/" + std::to_string(static_cast<int>(ymd.year())) + "/" +
           std::to_string(static_cast<unsigned>(ymd.month())) + "/" +
           std::to_string(static_cast<unsigned>(ymd.day())) + "/";
}

bool ArchiveLayout::makeDayDirectory(const std::string& sub, int64_t instant, std::string& path,
                                     std::string& why) const {
    path = dayDirectory(sub, instant);
    std::string partial = dir;
    size_t from = dir.size();
    // Each pass adds one component: below "/a/" it handles "/a/s/", then "/a/s/2004/" and so on.
    // find succeeds each time because dayDirectory ends the path in a slash.
    while (from < path.size()) {
        size_t slash = path.find('/', from);
        partial = path.substr(0, slash + 1);
        from = slash + 1;
        // EEXIST is the usual result for a day already in use, but a plain file of that name gives
        // it too, so the stat below decides.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            why = "cannot create \"" + partial + "\": " + std::strerror(errno);
            return false;
        }
        struct stat st;
        if (stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = "\"" + partial + "\" is not a directory";
            return false;
        }
    }
    return true;
}

std::string ArchiveLayout::stamp(int64_t instant) {
    date::year_month_day ymd = civil(instant);
    int64_t secs = instant - dayStart(instant);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    return text;
}

// Any instant of the day gives the same name, because dayStart is applied here again.
std::string ArchiveLayout::sliceName(const std::string& product, int64_t day) {
    return product + "-" + stamp(dayStart(day)) + "Z.in.gz";
}

std::string ArchiveLayout::snapshotName(const std::string& product, int64_t start) {
    return "LMSTAT-" + product + "-" + stamp(start) + "Z.in.gz";
}

}  // namespace Quelto
