// LogReader: reads server debug-log files (slices of the daemons' own log) into events and
// hands each one at once to its sink under the product the section's header names. Lines
// carry only a time of day: the clock starts at the section's Start and moves forward
// (a smaller hour means the next day); a line that would move it back is skipped. The
// section's zone becomes the current zone of every date-time value without a zone of its
// own. DENIED and UNSUPPORTED lines also go, as denial records, to the denial sink when
// there is one (never to the event sink: they only move the clock there), a refusal that
// goes back in time too, at the time it says, leaving the clock where it was. Never throws:
// file failures are logged by FileAccess and end only the file.
#ifndef QUELTO_LOGREADER_H
#define QUELTO_LOGREADER_H

#include <cstdint>
#include <string>

#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/RunSummary.h"

namespace Quelto {

class DayBounds;
class DenialSink;
class EventSink;
class FileAccess;
class Journal;
class LineSource;
class Settings;

class LogReader {
  public:
    // day: the GMT day being built (its end closes data running past it).
    LogReader(const Settings& settings, const DayBounds& day, FileAccess& access,
              Journal& journal, EventSink& sink, DenialSink* denials = nullptr)
        : settings(settings),
          day(day),
          access(access),
          journal(journal),
          sink(sink),
          denials(denials) {}

    void parseZaldor(const std::string& path);
    // Reads the time and the daemon at the front of line and moves clock to that time;
    // line keeps what the line says. False (line unchanged) for a line without a usable
    // time, which only the caller's skipping follows.
    bool getTime(std::string& line, std::string& daemon, DateTime& clock);
    // Whether line has the shape of a daemon's line, "hh:mm:ss (daemon) WORD: rest" in the
    // glob sense of "?*:?*:?* (?*) ?*: ?*" (every "?*" at least one byte); the answer is
    // the glob matcher's, found in one pass.
    static bool hasLogShape(const std::string& line);
    // Where the lines read and skipped (no usable time, back in time, not a header line
    // before the data) are counted per product; nowhere when null.
    void countInto(RunSummary::Products* products) { counts = products; }

  private:
    // The last clock reading: clock and line time in, clock out. Used by getTime only while
    // active, which parseZaldor sets for one section at a time: within a section the zone
    // does not change, so the same reading gives the same clock.
    struct ClockMemo {
        bool active;
        bool valid;
        int32_t in;
        int hour, minute, second;
        DateTime out;
    };
    class ClockMemoScope;

    void read(LineSource& lines);
    // Hands a DENIED or UNSUPPORTED line (what getTime left of it) to the denial sink as a
    // refusal at time; any other line is ignored.
    void readDenial(const std::string& line, const std::string& daemon,
                    const std::string& product, long time);

    const Settings& settings;
    const DayBounds& day;
    FileAccess& access;
    Journal& journal;
    EventSink& sink;
    DenialSink* denials;
    ClockMemo clockMemo{false, false, 0, 0, 0, 0, DateTime()};
    RunSummary::Products* counts = nullptr;
};

}  // namespace Quelto

#endif
