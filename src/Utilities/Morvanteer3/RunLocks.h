// RunLocks: the locks one build holds on its archive, so that two builds that share a
// product never run at the same time, while builds of different products (the shards of a
// period) run side by side on one archive.
//
// A build of every product holds "<archive>/nesk.run.lock" exclusively: nothing else builds
// the archive beside it. A build of a selection (a shard, named products) holds that file
// shared (it keeps out a build of every product and is kept out by one) and one exclusive
// lock per product it builds, "<archive>/nesk.product-locks/<lockFileName(product)>".
// Up front it locks the selected products that the input file names of the period stand
// for (InputName), in byte-wise name order and without waiting: if one is held, take gives
// back every lock it took and refuses, naming the product. A product met only while
// reading (in a file whose name stands for no product) is locked when it is met (admit); if
// that lock is held, the product is left out of the run, with an error.
//
// Every lock is an flock lock, released by the kernel however the holder ends.
#ifndef QUELTO_RUNLOCKS_H
#define QUELTO_RUNLOCKS_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "File/FileSystem.h"
#include "Utilities/Morvanteer3/ProductSelection.h"

namespace Quelto {

class Journal;
class Settings;

class RunLocks {
  public:
    RunLocks() : files(nullptr) {}

    // Takes the locks of a build of selection over settings' archive and period; false
    // with refusal set (one line for standard error) when another build holds one or a
    // lock cannot be taken at all.
    bool take(FileSystem& fileSystem, const Settings& settings, const ProductSelection& chosen,
              std::string& refusal);
    // Whether the build may write product: true for a build of every product and for a
    // product whose lock it holds or takes now; false (error 3 in the journal, the build
    // marked incomplete) when another build holds it. A name no file may carry is let
    // through without a lock: the temporary store refuses it.
    bool admit(const std::string& product, Journal& journal);
    // The products locked so far, in name order.
    std::vector<std::string> products() const;

    // The selected products the input file names of settings' period stand for, sorted.
    static std::vector<std::string> productsOfPeriod(FileSystem& files, const Settings& settings,
                                                     const ProductSelection& chosen);
    // The lock file name of a product: bytes other than letters, digits, "_", "+", "-" and
    // a "." that does not lead are written %XX (hexadecimal); a result longer than 120
    // bytes keeps its first 100 and adds "~" and the 16 hexadecimal digits of NameHash's
    // fnv1a64 of the name. Then ".lock".
    static std::string lockFileName(const std::string& product);
    static const char kLockDirectory[];

  private:
    bool lockProduct(const std::string& product, bool& busy, std::string& why);
    std::string lockPath(const std::string& product) const;

    FileSystem* files;
    std::string archiveDir;
    ProductSelection selection;
    std::unique_ptr<FileSystem::Lock> runLock;
    std::map<std::string, std::unique_ptr<FileSystem::Lock>> productLocks;
};

}  // namespace Quelto

#endif
