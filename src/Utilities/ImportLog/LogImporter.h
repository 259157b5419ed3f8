// Cuts a license-server debug log into the archive's debug-log slices: one file per product
// and GMT day below zaldor2/, merged with what the day's file already holds (SliceDay), so
// that importing a log again changes nothing and importing a longer copy adds what is new.
//
// Contract: the input is streamed; at most the lines of a few GMT days are held at once (a
// day is written when the log has moved two days past it, the rest at the end). Only
// complete lines with a clock time and a known date go into slices, copied byte for byte;
// every other line is counted by kind. A day whose existing file cannot be read as a slice
// is left untouched and reported. Files are replaced atomically and only when their content
// changes. run() reports where a follow import should go on: the start of the last second
// read (so the next run sees every line of that second again and the merge stays exact),
// with the tracker's state before it.
#ifndef QUELTO_LOGIMPORTER_H
#define QUELTO_LOGIMPORTER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Import/ArchiveLayout.h"
#include "Import/LineReader.h"
#include "Import/SliceDay.h"
#include "Utilities/ImportLog/LogDateTracker.h"

namespace Quelto {

class LogImporter {
  public:
    struct Stats {
        uint64_t lines = 0;                 // complete lines read
        uint64_t dated = 0;                 // of them put into slices
        uint64_t undated = 0;               // before the first known date
        uint64_t untimed = 0;               // without a clock time
        uint64_t longLines = 0;             // longer than LineReader::MaxLine
        uint64_t outOfRange = 0;            // dated outside 1970..2038
        uint64_t unterminated = 0;          // bytes after the last line feed (0 or 1)
        uint64_t added = 0;                 // lines the archive did not hold before
        uint64_t dateWarnings = 0;          // stated dates that overrode the clock
        std::set<int64_t> days;             // GMT days (their midnights) that got lines
        std::vector<std::string> messages;  // warnings and errors, in order
    };
    struct Resume {
        uint64_t offset = 0;
        LogDateTracker::State state;
    };

    LogImporter(const ArchiveLayout& layout, const std::string& product);

    // Reads `in` to its end. False when the input could not be read to its end
    // (`inputFailed`) or a day could not be written (`writeFailed`); lines read before an
    // input error are still imported.
    bool run(LineReader& in, LogDateTracker& tracker, Stats& stats, Resume& resume);
    bool inputFailed = false;
    bool writeFailed = false;

  private:
    bool flush(int64_t day, int64_t end, Stats& stats);

    const ArchiveLayout& layout;
    std::string product;
    std::map<int64_t, std::vector<SliceLine>> pending;
};

}  // namespace Quelto

#endif
