// One product's debug-log slice file for one GMT day: the dated log lines of that day and the
// time up to which the log is known, read from and written to the slice format the builder
// reads (sections of "Type=zaldor", "TZ=", "Product=", "Start=", "DATA:", the lines and
// "@END <time>").
//
// Invariants: lines are ordered by instant; lines of the same instant keep the order in
// which the log wrote them. Every line lies in the day [dayStart, dayStart + 86400) and
// carries the UTC offset (minutes) its clock time was read with: the line's instant is its
// wall-clock time minus that offset. render starts a new section wherever the offset
// changes, with "Start=" the section's first instant, so the builder's clock (local hours
// that go down start a new local day) dates every line exactly as it was dated here;
// parse reads a file back with that same clock.
//
// Merging makes importing idempotent and lets a longer copy of a log add what is new: per
// instant, when the new lines hold every existing line (as a multiset) the new ones replace
// them; otherwise the new lines not already there are appended after the existing ones.
// The end time only grows.
#ifndef QUELTO_SLICEDAY_H
#define QUELTO_SLICEDAY_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quelto {

struct SliceLine {
    int64_t instant;
    int32_t tzMinutes;
    std::string text;
};

class SliceDay {
  public:
    explicit SliceDay(int64_t dayStart);

    // Replaces the content with a slice file's. False, with `why`, for a file this format
    // does not describe (or whose lines lie outside the day); the content is then undefined.
    bool parse(const std::string& file, std::string& why);
    // Merges `lines` (all inside the day, in log order) and the time `end` the log reaches.
    // Returns how many of the lines were not there before.
    size_t merge(std::vector<SliceLine> lines, int64_t end);
    std::string render(const std::string& product) const;

    int64_t dayStart() const { return day; }
    int64_t end() const { return endTime; }
    const std::vector<SliceLine>& lines() const { return content; }

  private:
    int64_t day;
    int64_t endTime = 0;
    std::vector<SliceLine> content;
};

}  // namespace Quelto

#endif
