// What a follow import of a live log remembers between runs, in a small text file of
// "key=value" lines: the log's identity (device and inode), a checksum of its first bytes
// (a log truncated or rewritten in place keeps its inode but not its start), the byte
// offset to go on from, and the date tracker's state at that offset.
//
// Contract: load returns false for a missing file (nothing to resume) and for a damaged
// one (`why` set); a damaged file is never half-believed. save replaces the file
// atomically. sameLog tells whether a log found now is the one the state describes and
// still at least as long as the offset; when it is not, the import starts again at byte 0
// and keeps only the tracker's state (a rotated log goes on where the old one stopped).
#ifndef QUELTO_FOLLOWSTATE_H
#define QUELTO_FOLLOWSTATE_H

#include <cstdint>
#include <string>

#include "Utilities/ImportLog/LogDateTracker.h"

namespace Quelto {

class FollowState {
  public:
    static const size_t HeadBytes = 4096;

    uint64_t device = 0, inode = 0, offset = 0;
    uint64_t headLength = 0;
    uint32_t headCrc = 0;
    std::string product, zone;
    LogDateTracker::State clock;

    bool load(const std::string& path, std::string& why);
    bool save(const std::string& path, std::string& why) const;

    // Fills device, inode, headLength and headCrc from an open log.
    static bool identify(int fd, FollowState& out, std::string& why);
    // True when the open log `fd` is the one described: same device and inode, at least
    // `offset` bytes long, and its first `headLength` bytes unchanged.
    bool sameLog(int fd) const;
};

}  // namespace Quelto

#endif
