// Where the importers put their files below an archive directory, and which product names
// may become part of a file name.
//
// Day directories are "<archive>/<sub>/<Y>/<M>/<D>/" for the GMT date of an instant, with
// Y, M and D in plain decimal without leading zeros, as the builder lists them. Debug-log
// slices are named "<product>-<YYYYMMDD>T000000Z.in.gz" (one per product and GMT day),
// poller snapshots "LMSTAT-<product>-<YYYYMMDDThhmmss>Z.in.gz" (one per product and poll
// start). Neither name can be the name of a file the builder writes.
//
// Contract: every path made here lies below the archive directory. validProductName refuses
// the names that could leave a directory or break a line-oriented format: empty, ".", "..",
// longer than MaxProductName bytes, or holding "/", "\" or a control byte (below 0x20, or
// 0x7F). makeDayDirectory creates only the directories below the archive directory, never
// the archive directory itself, and refuses to go through anything that is not a directory.
// Instants are seconds since 1970 UTC within the builder's 32-bit range.
#ifndef QUELTO_ARCHIVELAYOUT_H
#define QUELTO_ARCHIVELAYOUT_H

#include <cstdint>
#include <string>

namespace Quelto {

class ArchiveLayout {
  public:
    static const size_t MaxProductName = 200;

    // `archiveDir` with a trailing "/" added when missing.
    explicit ArchiveLayout(const std::string& archiveDir);

    // True when `name` may be a product name; otherwise `why` says what is wrong with it.
    static bool validProductName(const std::string& name, std::string& why);
    // True when `archiveDir` is an existing, writable directory; otherwise `why` says why not.
    bool checkArchive(std::string& why) const;

    const std::string& archiveDir() const { return dir; }
    // "<archive>/<sub>/<Y>/<M>/<D>/" for the GMT date of `instant`.
    std::string dayDirectory(const std::string& sub, int64_t instant) const;
    // Creates the day directory (and the ones above it below the archive directory) when
    // missing. False, with `why`, when that fails.
    bool makeDayDirectory(const std::string& sub, int64_t instant, std::string& path,
                          std::string& why) const;

    static std::string sliceName(const std::string& product, int64_t dayStart);
    static std::string snapshotName(const std::string& product, int64_t start);
    // "YYYYMMDDThhmmss" of `instant` in UTC (without the zone letter).
    static std::string stamp(int64_t instant);
    // The GMT midnight at or before `instant`.
    static int64_t dayStart(int64_t instant);

  private:
    std::string dir;
};

}  // namespace Quelto

#endif
