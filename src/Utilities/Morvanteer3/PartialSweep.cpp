/*
 * Walks the day directories of a span, lists the names with the partial prefix and removes them.
 * When the caller passes a filter, productOf() first peels a name from both ends down to its
 * product, and the filter decides on that. A name that does not parse is then kept.
 */
#include "Utilities/Morvanteer3/PartialSweep.h"

#include "File/FileSystem.h"
#include "File/RealFileSystem.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/DayBounds.h"

namespace Quelto {

namespace {

bool startsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// Leaves s as it was when the tail is missing. The size test comes first because the unsigned
// subtraction would wrap around for a shorter s.
bool strip(std::string& s, const std::string& tail) {
    if (s.size() < tail.size() || s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    s.erase(s.size() - tail.size());
    return true;
}

// "YYYYMMDDThhmmssZ"
bool isStamp(const std::string& s, std::size_t at) {
    if (s.size() < at + 16) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = s[at + i];
        const bool ok = i == 8 ? c == 'T' : i == 15 ? c == 'Z' : c >= '0' && c <= '9';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool PartialSweep::productOf(const std::string& partialName, std::string& product) {
    std::string name = partialName;
    if (!startsWith(name, RealFileSystem::kTemporaryPrefix)) return false;
    name.erase(0, std::string(RealFileSystem::kTemporaryPrefix).size());
    if (startsWith(name, RealFileSystem::kExtensionPrefix)) {
        name.erase(0, std::string(RealFileSystem::kExtensionPrefix).size());
        if (!strip(name, ".record")) return false;
    }
    strip(name, ".gz");
    if (!strip(name, ".in")) return false;
    bool snapshot = false;
    std::size_t head;
    if (startsWith(name, "EVENTS-")) {
        head = 7;
    } else if (startsWith(name, "DENIALS-")) {
        head = 8;
    } else if (startsWith(name, "LMSTAT-")) {
        head = 7;
        snapshot = true;
    } else {
        return false;
    }
    // The stamp's 16 characters and a dash must be followed by at least one more: for "EVENTS-"
    // the dash is at index 23 and the product starts at 24.
    if (!isStamp(name, head) || name.size() <= head + 17 || name[head + 16] != '-') return false;
    name.erase(0, head + 17);
    if (snapshot && !strip(name, "-NESK")) return false;
    // A snapshot name can become empty only now, when "-NESK" was all that followed the stamp.
    if (name.empty()) return false;
    product = name;
    return true;
}

int PartialSweep::sweep(FileSystem& files, const std::string& archiveDir, long first, long end,
                        const std::function<bool(const std::string&)>& owned) {
    const std::string pattern = std::string(RealFileSystem::kTemporaryPrefix) + "*";
    int removed = 0;
    for (long day = first; day < end; day += 86400) {
        const std::string dir = DayBounds::dayDirectory(archiveDir, "tessalin", DateTime(day));
        for (const std::string& name : files.list(dir, pattern)) {
            std::string product;
            // Without a filter the name is not parsed, so whatever has the prefix goes. With one,
            // owned() is asked only after productOf() has set product.
            if (owned && !(productOf(name, product) && owned(product))) continue;
            if (files.remove(dir + name)) ++removed;
        }
    }
    return removed;
}

}  // namespace Quelto
