// ProgressLine: one line on a terminal that a long build rewrites after each day, so that
// an operator watching it sees how far the walk is. Each update starts with a carriage
// return and blanks what is left of a longer earlier text; finish blanks the line and
// leaves the cursor at its start, so that what follows starts on a clean line. Meant for a
// terminal only, never for a log or a file. clear makes room for another line (an error
// echoed during the walk); the next day shows the progress again.
//
// Invariant: nothing is written before the first day, and nothing after finish.
#ifndef QUELTO_PROGRESSLINE_H
#define QUELTO_PROGRESSLINE_H

#include <ostream>
#include <string>

#include "Utilities/Morvanteer3/RunSummary.h"

namespace Quelto {

class ProgressLine {
  public:
    // totalDays: the GMT days the walk will build.
    ProgressLine(std::ostream& out, unsigned long totalDays) : out(out), total(totalDays) {}
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void day(const RunSummary::Day& built);
    void clear();
    void finish();

  private:
    void show(const std::string& text);

    std::ostream& out;
    unsigned long total;
    unsigned long done = 0;
    size_t width = 0;  // length of the text on the line now
    bool finished = false;
};

}  // namespace Quelto

#endif
