/*
 * Registers the shared options, runs the parser and turns the parsed strings into a checked
 * archive, product and zone. The options are bound to the members, so the object must still exist
 * when the parse fills them.
 */
#include "Import/ImportTarget.h"

#include "Config/ArchiveConfig.h"
#include "Import/ArchiveLayout.h"

namespace Quelto {

void ImportTarget::addOptions(CLI::App& app, const std::string& productHelp,
                              const std::string& zoneHelp) {
    auto* archiveOpt = app.add_option("--archive", archive, "Archive directory")->type_name("DIR");
    auto* confOpt =
        app.add_option("-c,--config", confFile, "Take the archive directory from this nesk.conf")
            ->type_name("FILE");
    // Giving both is a parse error; giving neither passes the parser and is refused in resolve.
    archiveOpt->excludes(confOpt);
    app.add_option("--product", product, productHelp)->required()->type_name("NAME");
    app.add_option("--tz", zoneName, zoneHelp)->required()->type_name("ZONE");
}

bool ImportTarget::parse(CLI::App& app, int argc, char** argv, int usageStatus, int& status) {
    // CLI11 throws Success for --help, and it derives from ParseError, so its handler has to come
    // first.
    try {
        app.parse(argc, argv);
        return true;
    } catch (const CLI::Success& e) {
        status = app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        status = usageStatus;
    }
    return false;
}

bool ImportTarget::resolve(std::string& why) {
    if (archive.empty() && confFile.empty()) {
        why = "give --archive DIR or -c nesk.conf";
        return false;
    }
    if (archive.empty() && !ArchiveConfig::archiveDir(confFile, archive, why)) return false;
    // The chain stops at the first failure, so why describes that one.
    return ArchiveLayout::validProductName(product, why) &&
           ArchiveLayout(archive).checkArchive(why) && ZoneOffsets::locate(zoneName, zone, why);
}

}  // namespace Quelto
