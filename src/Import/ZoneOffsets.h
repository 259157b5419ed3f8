// A named (IANA) time zone from the system's zone data, answering the two questions the
// importers ask: the zone's offset from UTC at an instant, and how a local wall-clock time
// maps back to UTC. The process's own time zone (TZ) is neither read nor changed.
//
// Contract: offsets are in seconds east of UTC. resolve tells whether a local time occurs
// once (UNIQUE), twice (FOLD: when clocks are set back; `earlier` is the offset of the first
// occurrence, `later` that of the second) or not at all (GAP: skipped when clocks are set
// forward; `earlier` is the offset before the jump, `later` the one after it). A default
// ZoneOffsets is UTC.
#ifndef QUELTO_ZONEOFFSETS_H
#define QUELTO_ZONEOFFSETS_H

#include <cstdint>
#include <string>

namespace date {
class time_zone;
}

namespace Quelto {

class ZoneOffsets {
  public:
    enum Kind { UNIQUE, FOLD, GAP };
    struct Local {
        Kind kind;
        int32_t earlier;
        int32_t later;
    };

    ZoneOffsets();
    // Looks the zone up by name ("Europe/Madrid", "UTC"). False, with `why`, for an unknown
    // or malformed name.
    static bool locate(const std::string& name, ZoneOffsets& zone, std::string& why);

    const std::string& name() const { return zoneName; }
    int32_t offsetAt(int64_t instant) const;
    // `localSeconds`: seconds since 1970-01-01 00:00 of the local wall clock.
    Local resolve(int64_t localSeconds) const;

  private:
    const date::time_zone* zone;
    std::string zoneName;
};

}  // namespace Quelto

#endif
