// PollerReader: reads poller files (snapshots of the license server's status) into events
// and hands each one at once to its sink under the product the snapshot's header names.
// A file holds snapshots one after another; header values carry over from snapshot to
// snapshot. Never throws: file failures are logged by FileAccess and end only the file
// they happen in.
#ifndef QUELTO_POLLERREADER_H
#define QUELTO_POLLERREADER_H

#include <string>

#include "Utilities/Morvanteer3/RunSummary.h"

namespace Quelto {

class EventSink;
class FileAccess;
class Journal;
class LineSource;
class Settings;

class PollerReader {
  public:
    PollerReader(const Settings& settings, FileAccess& access, Journal& journal, EventSink& sink)
        : settings(settings), access(access), journal(journal), sink(sink) {}

    void parseTessalin(const std::string& path);
    // Where the lines read and skipped (not a header line before the features, all of a file
    // that is not a poller file) are counted per product; nowhere when null.
    void countInto(RunSummary::Products* products) { counts = products; }

  private:
    void read(LineSource& lines, const std::string& path);

    const Settings& settings;
    FileAccess& access;
    Journal& journal;
    EventSink& sink;
    RunSummary::Products* counts = nullptr;
};

}  // namespace Quelto

#endif
