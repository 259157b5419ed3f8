// PartialSweep: removes what runs that died left half-written in the archive. Every output
// file is written under a hidden name beginning with ".nesk-partial." in its final
// directory and renamed when complete, so a crash can leave such a file in the day
// directories of "tessalin/" (archiveDir + "tessalin/Y/M/D/") that the run wrote: those of
// its period, the day before it, and rarely an older one (a late refusal). The sweep
// removes the entries whose names begin with the prefix in the day directories of a span
// of GMT days; nothing else is touched, and an entry that cannot be removed (a directory
// that is not empty) stays. Walking the whole tree instead costs about 0.1 ms per day
// directory (0.35 s for ten years, 1.2 s with a cold cache), too much for every run. Run
// it only under the run lock: a live run's partial files look the same. A build of some
// products holds the run lock shared beside other such builds, so it passes `owned`: then
// only the partial files of the archive's own kinds (event archives, denial files and
// snapshots, and the records of their extensions) whose product `owned` accepts go.
#ifndef QUELTO_PARTIALSWEEP_H
#define QUELTO_PARTIALSWEEP_H

#include <functional>
#include <string>

namespace Quelto {

class FileSystem;

class PartialSweep {
  public:
    // Sweeps the GMT days from first to end (exclusive; both GMT midnights in seconds since
    // 1970); answers how many partial files went.
    static int sweep(FileSystem& files, const std::string& archiveDir, long first, long end,
                     const std::function<bool(const std::string&)>& owned = nullptr);
    // The product of a partial file's name (without its directory), false when the name
    // is not one of a file the builder writes.
    static bool productOf(const std::string& partialName, std::string& product);
    // The days a run sweeps: its period and the days before it.
    static const int kDaysBefore = 31;
};

}  // namespace Quelto

#endif
