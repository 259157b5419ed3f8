// Where an importer writes and what it writes for: the options both importers share (the
// archive as --archive DIR or through -c nesk.conf, --product, --tz) and their checks.
//
// Contract: addOptions registers the options on a CLI11 application before it parses;
// resolve, called after a successful parse, finds the archive directory (from the
// configuration when --archive is not given), refuses a product name that could leave its
// directory, an archive that is not usable and a zone that is not known, and fills `zone`.
// On false nothing was written anywhere and `why` says what is wrong.
#ifndef QUELTO_IMPORTTARGET_H
#define QUELTO_IMPORTTARGET_H

#include <CLI/CLI.hpp>
#include <string>

#include "Import/ZoneOffsets.h"

namespace Quelto {

class ImportTarget {
  public:
    // `productHelp` and `zoneHelp` describe --product and --tz in the program's own words.
    void addOptions(CLI::App& app, const std::string& productHelp, const std::string& zoneHelp);
    bool resolve(std::string& why);
    // Parses the command line; false when the program is to end at once with `status`
    // (0 after --help or --version, `usageStatus` after a refused command line, whose
    // reason CLI11 has printed).
    static bool parse(CLI::App& app, int argc, char** argv, int usageStatus, int& status);

    std::string archive;
    std::string confFile;
    std::string product;
    std::string zoneName;
    ZoneOffsets zone;
};

}  // namespace Quelto

#endif
