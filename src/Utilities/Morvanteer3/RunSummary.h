// RunSummary: what a build did, one entry per GMT day built: the input files found (poller
// and server debug-log), the input lines read, the products that took part and the
// records written. DayDriver fills it; NESK writes it to the log and, when asked, to
// standard error.
//
// Invariant: days are kept in the order they were built; totals are the sums of the days.
#ifndef QUELTO_RUNSUMMARY_H
#define QUELTO_RUNSUMMARY_H

#include <string>
#include <vector>

namespace Quelto {

class RunSummary {
  public:
    struct Day {
        std::string day;  // GMT day, extended form
        unsigned long pollerFiles = 0;
        unsigned long logFiles = 0;
        unsigned long lines = 0;
        unsigned long products = 0;
        unsigned long records = 0;
    };

    void add(const Day& day) { days.push_back(day); }
    const std::vector<Day>& entries() const { return days; }
    unsigned long files() const;
    // One line per day and a total line, each ending in a newline; empty without a day.
    std::string text() const;
    // The line of one day, without a newline.
    static std::string line(const Day& day);

  private:
    std::vector<Day> days;
};

}  // namespace Quelto

#endif
