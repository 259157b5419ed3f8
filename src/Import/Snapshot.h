// One poller snapshot of a license server in the poller file format the builder reads
// ("Type=flex" header, "FEATURES:" lines "feature:version:vendor:issued", "USAGE:" lines
// "feature:version:vendor:issued:used:user:host:queued", "@END").
//
// Contract: fields are written as they stand, so a name that holds ":" or a control byte
// (or begins or ends with a blank, which the reader trims away) cannot be written:
// validField refuses it and the caller leaves such a line out. render writes features and
// usage lines in the order they were added; the reader adds up usage lines of the same
// feature, vendor, user and host.
#ifndef QUELTO_SNAPSHOT_H
#define QUELTO_SNAPSHOT_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quelto {

class Snapshot {
  public:
    struct Feature {
        std::string name, version, vendor;
        long issued = 0;
    };
    struct Use {
        std::string feature, version, vendor;
        long issued = 0, used = 0, queued = 0;
        std::string user, host;
    };

    std::string product, server;
    int32_t tzMinutes = 0;
    int64_t start = 0, end = 0;
    std::vector<Feature> features;
    std::vector<Use> uses;

    static bool validField(const std::string& text);
    std::string render() const;
};

}  // namespace Quelto

#endif
