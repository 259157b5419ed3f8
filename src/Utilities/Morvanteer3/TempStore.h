// TempStore: the temporary event store of one day. The readers append each event to its
// product's temporary file (tempDir + "nesk_" + product + ".tmp", one record line per
// event); after the day's files are read, the files are committed and each product's
// file is loaded back into one stream in time order, completing server-log events with
// the version, license count and vendor that the polls reported for the same feature.
//
// Record lines are formatted in batches on a second thread (RecordBatcher) and written by
// the caller's thread: a product's lines reach its file in the order its events came, all
// of them by commitAll; a line that cannot be written is reported (error 3) when its batch
// is written, at the latest by commitAll.
//
// Invariants: only a product name that passes ProductState::isValidProduct gets a file
// (a refused name is logged as error 12 once a day); no file outlives its day: clear
// removes every file, and the store clears itself when it goes.
#ifndef QUELTO_TEMPSTORE_H
#define QUELTO_TEMPSTORE_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "File/OutputFile.h"
#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/EventSink.h"
#include "Utilities/Morvanteer3/RecordBatcher.h"

namespace Quelto {

class FileAccess;
class Journal;
class Settings;

class TempStore : public EventSink {
  public:
    TempStore(const Settings& settings, FileAccess& access, Journal& journal)
        : settings(settings), access(access), journal(journal) {}
    ~TempStore() override;

    void saveTemp(const std::string& product, const Event& event) override;
    // The record is made from the texts: the names are interned when the file is loaded.
    void saveTempNamed(const std::string& product, Event& event, const std::string& user,
                       const std::string& host) override;
    // Commits every file of the day; a failure marks the build incomplete (error 3).
    void commitAll();
    // The day's products, in byte-wise name order.
    std::vector<std::string> products() const;
    // Bytes written so far to the largest temporary file of the day.
    uint64_t largestFileBytes() const;
    // The product's events in stream order; false (logged) when they cannot be read.
    bool loadTemp(const std::string& product, EventList& events);
    // Removes every file of the day and forgets the refused names.
    void clear();

    // Moves hint to the place of event in events (after every element it does not
    // precede), starting from hint's own place, and inserts it there when doInsert.
    static void insertEvent(EventList& events, const Event& event, EventList::iterator& hint,
                            bool doInsert);
    std::string tempFileName(const std::string& product) const;

  private:
    struct TempFile {
        std::unique_ptr<OutputFile> file;
        uint32_t target;  // its index in targets, the batcher's target number
    };
    // The batcher's target of product (made with its file on first use); null for a name
    // refused or a file that cannot be opened.
    const uint32_t* targetOf(const std::string& product);
    // Writes the formatted lines waiting in the batcher to their files.
    void writeFormatted();

    const Settings& settings;
    FileAccess& access;
    Journal& journal;
    std::map<std::string, TempFile> tempFiles;
    std::vector<OutputFile*> targets;
    std::vector<uint64_t> written;  // bytes written to each target
    std::set<std::string> rejectedProducts;
    RecordBatcher batcher;
    std::vector<RecordBatcher::Chunk> chunks;
};

}  // namespace Quelto

#endif
