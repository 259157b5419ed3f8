// DenialWriter: writes the denial files, one per product and GMT day of the denial's time
// (tessalin/Y/M/D/DENIALS-<stamp>-<product>.in.gz, without ".gz" when compress is false),
// one DenialRecord line per refused request, in time order.
//
// It collects the denials of the day being built (saveDenial) and writes them when the day
// is finished (writeDay); nothing is kept from one day to the next. Files go through the
// same OutputFile calls as the event archive files and follow their rules: a denial at or
// after the period's end is not written; a file is emptied only the first time a run opens
// it and only for a day of the period, otherwise the new records are appended. A product
// name that ProductState::isValidProduct refuses is logged as error 12 and its denials
// dropped; a record DenialRecord cannot write (a ';' or line break in a name) is logged and
// dropped. A failed open, write or commit is logged as error 3, removes the file and marks
// the build incomplete; nothing is thrown.
#ifndef QUELTO_DENIALWRITER_H
#define QUELTO_DENIALWRITER_H

#include <set>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/DenialSink.h"

namespace Quelto {

class FileAccess;
class Journal;
class Settings;

class DenialWriter : public DenialSink {
  public:
    DenialWriter(const Settings& settings, FileAccess& access, Journal& journal)
        : settings(settings), access(access), journal(journal) {}

    void saveDenial(const DenialRecord& denial) override;
    // Writes the denials collected since the last call and forgets them.
    void writeDay();

    // The name of the denial file of t's GMT day.
    std::string fileNameFor(const std::string& product, long t) const;
    // Records written in this run.
    unsigned long records() const { return written; }

  private:
    // Writes denials [begin, end), all of one product and GMT day, to their file.
    void writeFile(std::vector<DenialRecord>::const_iterator begin,
                   std::vector<DenialRecord>::const_iterator end);

    const Settings& settings;
    FileAccess& access;
    Journal& journal;
    std::vector<DenialRecord> pending;
    std::set<std::string> opened;
    unsigned long written = 0;
};

}  // namespace Quelto

#endif
