// ArchiveWriter: writes the archive: snapshot files of type "nesk" at GMT midnights
// (makeNesk) and event archive files, one per product and GMT day, holding one record line
// per usage state (writeStatusEvent; writeEventStatus writes a local midnight's status
// block). Both go into the day directory below archiveDir + "tessalin/". Failures are
// logged as error 3, remove the damaged file (a later run reads the snapshots back) and
// mark the build incomplete; nothing is thrown.
//
// The writer owns the open event archive files: per product the file of the GMT day being
// written and the one written before it, which stays open until the end of the day being
// built (records often return to the day before, and reopening a file to append means
// copying it whole and, for gzip, reading it through). It numbers the records of the
// whole run from 1, and remembers the files it opened in this run: a file is emptied only
// the first time a run opens it, and only for a day of the period being built; a first
// opening of another day's file extends it on behalf of the period
// (FileAccess::openDayFile).
#ifndef QUELTO_ARCHIVEWRITER_H
#define QUELTO_ARCHIVEWRITER_H

#include <map>
#include <memory>
#include <set>
#include <string>

#include "File/OutputFile.h"
#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class FileAccess;
class Journal;
class ProductState;
class Settings;

class ArchiveWriter {
  public:
    ArchiveWriter(const Settings& settings, FileAccess& access, Journal& journal)
        : settings(settings),
          access(access),
          journal(journal),
          recordCounter(0),
          current(nullptr),
          currentName(nullptr),
          currentOwner(nullptr) {}

    void makeNesk(ProductState& state, long t);
    void writeEventStatus(ProductState& state, long t);
    void writeStatusEvent(ProductState& state, const Event& event);
    // Closes every product's open event archive files (a failed close is logged as error 3).
    void closeEventFiles();
    // Closes the event archive files kept open for a return to an earlier day.
    void closeEarlierEventFiles();

    // Names of the snapshot at t and of the event archive of t's GMT day; without ".gz"
    // when compress is false.
    std::string snapshotFileName(const std::string& product, long t) const;
    std::string eventFileNameFor(const std::string& product, long t) const;
    // The event archive's record line (type code 2 for CHANGE, issued empty when 0).
    static std::string recordLine(const std::string& product, const Event& event,
                                  unsigned long number);
    // Appends recordLine(product, event, number) to line.
    static void appendRecordLine(std::string& line, const std::string& product,
                                 const Event& event, unsigned long number);

    // The number of records written in this run.
    unsigned long records() const { return recordCounter; }

  private:
    struct Held {
        std::unique_ptr<OutputFile> file;
        std::string name;
        long day = 0;
    };
    struct EventFiles {
        Held current;
        Held earlier;
    };

    EventFiles& filesOf(const ProductState& state);
    // Makes name the open event archive file for the GMT day starting at day, opening it
    // unless it is open already; false (logged) when it cannot be opened.
    bool openEventFile(Held& held, const std::string& name, long day);
    // Closes an open output file and forgets it; a failed close is logged as error 3 and
    // the file discarded.
    void closeOutput(Held& held);
    // After a failed write: gives the file up and removes it.
    void discardOutput(OutputFile& file);
    // ProductState::isValidProduct, logging error 12 for a refused name.
    bool writableProduct(const std::string& product);

    const Settings& settings;
    FileAccess& access;
    Journal& journal;
    unsigned long recordCounter;
    std::string lineBuffer;  // the record being written, kept to reuse its memory
    std::set<std::string> openedEventFiles;
    std::map<std::string, EventFiles> files;
    // The files of the product written last, found again without a look-up.
    EventFiles* current;
    const std::string* currentName;
    const ProductState* currentOwner;
};

}  // namespace Quelto

#endif
