// ZoneProbe: the current zone that reading a server debug-log file leaves behind, found
// without making events. LogReader makes each section's TZ= the process-wide current zone,
// and the snapshots a build writes carry the current zone of their moment; a build that
// passes over other products' files learns from here the zone a build of every product
// would have at that moment.
//
// The grammar is LogReader's: header lines up to "DATA:" (a "TZ=" among them carries over
// to the next section of the file), then lines up to one starting with "@END". A section
// sets the zone when its "DATA:" line is not the file's last line. The probe reads through
// its own quiet FileAccess: it logs nothing, counts no line and marks no build incomplete;
// a file that cannot be read sets what its readable part sets, as for LogReader.
#ifndef QUELTO_ZONEPROBE_H
#define QUELTO_ZONEPROBE_H

#include <cstdint>
#include <string>

#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"

namespace Quelto {

class FileSystem;

class ZoneProbe {
  public:
    explicit ZoneProbe(FileSystem& files) : access(files, quiet) {}

    // The zone of the file's last section that sets one; false (zone unchanged) when no
    // section sets one.
    bool lastZone(const std::string& path, int32_t& zone);
    // Whether some section of the file sets the zone; reads only up to the first that does.
    bool setsZone(const std::string& path);

  private:
    bool scan(const std::string& path, bool toTheEnd, int32_t& zone);

    Journal quiet;
    FileAccess access;
};

}  // namespace Quelto

#endif
