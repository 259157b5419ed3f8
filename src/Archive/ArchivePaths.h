// ArchivePaths: where the per-product day files of an archive live, and which products a
// day directory has files for. Event archive files are
//   <archive>/tessalin/<Y>/<M>/<D>/EVENTS-<YYYYMMDD>T000000Z-<product>.in[.gz]
// and denial files the same with DENIALS- in place of EVENTS-; Y/M/D is the GMT date
// without leading zeros. Day arguments are any second of the GMT day.
//
// A product name is usable only when it is not empty, ".", "..", and holds no '/', '\\' or
// control byte; names that fail are never turned into paths (productsOn passes over them).
#ifndef QUELTO_ARCHIVEPATHS_H
#define QUELTO_ARCHIVEPATHS_H

#include <cstdint>
#include <set>
#include <string>

namespace Quelto {

class ArchivePaths {
  public:
    enum Kind { EVENTS, DENIALS };

    static bool usableProduct(const std::string& product);
    static std::string dayDir(const std::string& archive, int64_t day);
    // The file's name without ".gz".
    static std::string plainName(Kind kind, const std::string& product, int64_t day);
    // The file of `product` for the day: the gzip one when it exists, else the plain one,
    // else "". `both` (when given) is set when both exist.
    static std::string existing(const std::string& archive, Kind kind,
                                const std::string& product, int64_t day, bool* both = nullptr);
    // Products with a file of `kind` in the day's directory.
    static std::set<std::string> productsOn(const std::string& archive, Kind kind, int64_t day);
};

}  // namespace Quelto

#endif
