/*
 * Keeps builds that share a product apart with two levels of file locks: one for the archive and
 * one for each product. take comes first, as it stores the file system, archive directory and
 * selection that admit and lockProduct use. It locks the archive, then the selected products found
 * in the period's file names; admit adds products met later to the same map. A lock lasts while
 * its handle stays in this object, so dropping the handle is how it is given back.
 */
#include "Utilities/Morvanteer3/RunLocks.h"

#include <cstdio>
#include <set>

#include "Time/DateTime.h"
#include "Tools/NameHash.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/InputName.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

const char RunLocks::kLockDirectory[] = "nesk.product-locks/";

namespace {

const char kRunLock[] = "nesk.run.lock";

// Neither "%" nor "~" is plain, so an escape cannot be mistaken for product text, nor a shortened
// name for a full one.
bool plainByte(unsigned char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '+' || c == '-' || (c == '.' && !first);
}

}  // namespace

std::string RunLocks::lockFileName(const std::string& product) {
    std::string name;
    for (size_t i = 0; i < product.size(); ++i) {
        // As a signed char, a byte from 128 up could be negative and print as more than two
        // hexadecimal digits.
        const unsigned char c = static_cast<unsigned char>(product[i]);
        if (plainByte(c, i == 0)) {
            name += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            name += hex;
        }
    }
    // The length is measured after escaping: 45 spaces become 135 bytes and are cut. The hash
    // covers the unescaped product, so long names with the same first 100 bytes still get
    // different files unless their hashes collide.
    if (name.size() > 120) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(NameHash::fnv1a64(product)));
        name = name.substr(0, 100) + "~" + hash;
    }
    return name + ".lock";
}

std::string RunLocks::lockPath(const std::string& product) const {
    return archiveDir + kLockDirectory + lockFileName(product);
}

std::vector<std::string> RunLocks::productsOfPeriod(FileSystem& files, const Settings& settings,
                                                    const ProductSelection& chosen) {
    // A set, because a product usually has several files over the days and both input directories;
    // it also gives the sorted order.
    std::set<std::string> found;
    DateTime day(settings.periodStartGmt);
    // The end is exclusive: a period ending at midnight does not include the day that begins then.
    while (day < settings.periodEndGmt) {
        for (bool poller : {true, false}) {
            const std::string dir =
                DayBounds::dayDirectory(settings.archiveDir, poller ? "tessalin" : "zaldor2", day);
            // The trailing "*" of both patterns also lets in compressed files such as "x.in.gz".
            // The patterns are loose, and productOf decides whether a name stands for a product.
            for (const std::string& name : files.list(dir, poller ? "LMSTAT-*.in*" : "*-*.in*")) {
                std::string product;
                if (InputName::productOf(name, poller, product) && chosen.selects(product))
                    found.insert(product);
            }
        }
        day.add(0, 0, 1);
    }
    return std::vector<std::string>(found.begin(), found.end());
}

bool RunLocks::lockProduct(const std::string& product, bool& busy, std::string& why) {
    files->makeDirectories(archiveDir + kLockDirectory);
    std::unique_ptr<FileSystem::Lock> held = files->lock(lockPath(product), busy, why);
    if (!held) return false;
    productLocks[product] = std::move(held);
    return true;
}

bool RunLocks::take(FileSystem& fileSystem, const Settings& settings,
                    const ProductSelection& chosen, std::string& refusal) {
    files = &fileSystem;
    archiveDir = settings.archiveDir;
    selection = chosen;
    const std::string runLockPath = archiveDir + kRunLock;
    bool busy = false;
    std::string why;
    // Shared holders tolerate each other but not an exclusive one, so selections run side by side
    // while a build of everything runs alone.
    runLock = selection.everything() ? files->lock(runLockPath, busy, why)
                                     : files->lockShared(runLockPath, busy, why);
    if (!runLock) {
        refusal = busy ? "Another nesk is building this archive (run lock \"" + runLockPath +
                             "\" is held); not started."
                       : why;
        return false;
    }
    // The exclusive archive lock already keeps every other build out, so product locks would add
    // nothing.
    if (selection.everything()) return true;
    for (const std::string& product : productsOfPeriod(fileSystem, settings, selection)) {
        if (lockProduct(product, busy, why)) continue;
        refusal = busy ? "Another nesk is building product \"" + product +
                             "\" in this archive (lock \"" + lockPath(product) +
                             "\" is held); not started."
                       : why;
        // Products locked before the refused one are released too; otherwise they would stay
        // blocked for other builds while this object lives.
        productLocks.clear();
        runLock.reset();
        return false;
    }
    return true;
}

bool RunLocks::admit(const std::string& product, Journal& journal) {
    // Without a take there is no file system to lock through, and a build of everything is covered
    // by the archive lock. A product already in the map must not be locked a second time.
    if (!files || selection.everything() || productLocks.count(product) != 0) return true;
    if (!ProductState::isValidProduct(product)) return true;
    bool busy = false;
    std::string why;
    if (lockProduct(product, busy, why)) return true;
    // A lock that is held and one that cannot be taken end alike: the product is refused and the
    // build counts as incomplete, but nothing here stops it.
    journal.markIncomplete();
    journal.error(3, busy ? "the lock \"" + lockPath(product) + "\" of product \"" + product +
                                "\" is held by another nesk; this build leaves the product out"
                          : why);
    return false;
}

std::vector<std::string> RunLocks::products() const {
    std::vector<std::string> names;
    for (const auto& entry : productLocks) names.push_back(entry.first);
    return names;
}

}  // namespace Quelto
