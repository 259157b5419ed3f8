// ReportOptions: what nesk-report is asked for, read from its command line. parse() checks
// every value (dates, hours, weekdays, names) and resolves the archive directory, from
// --archive or from the nesk.archive-dir key of a nesk.conf given with -c. It never exits
// the process: --help and errors come back as text with the status to exit with.
//
// Counted time: the hours [hourFrom, hourTo) of each day (minutes after midnight) on the
// weekdays set in `weekdays` (bit 0 Sunday ... bit 6 Saturday), in local time or in GMT
// with `utc`.
#ifndef QUELTO_REPORTOPTIONS_H
#define QUELTO_REPORTOPTIONS_H

#include <string>
#include <vector>

namespace Quelto {

struct CivilDate {
    int year = 0, month = 0, day = 0;
};

class ReportOptions {
  public:
    enum By { DAY, WEEK, MONTH, TOTAL };
    enum Per { FEATURE, USER, HOST };
    enum Format { TABLE, CSV, JSON };

    std::string archive;
    CivilDate from, to;
    std::vector<std::string> products;
    std::vector<std::string> features;
    By by = DAY;
    Per per = FEATURE;
    int hourFrom = 0, hourTo = 24 * 60;
    unsigned weekdays = 0x7f;
    bool utc = false;
    Format format = TABLE;
    std::string html;

    // Reads argv. 0: go on; otherwise exit with that status after printing `message`
    // (to standard output for status 0 of --help, else to standard error).
    int parse(int argc, char** argv, std::string& message, bool& exitNow);

    // "2003-01-07" into a checked date (years 1970 to 2037).
    static bool parseDate(const std::string& text, CivilDate& out);
    // "08-18", "8:30-17:45", "00-24" into minutes.
    static bool parseHours(const std::string& text, int& from, int& to);
    // "mon-fri", "sat,sun", "mon,wed-fri", "sun-sat" into a weekday mask.
    static bool parseWeekdays(const std::string& text, unsigned& mask);
};

}  // namespace Quelto

#endif
