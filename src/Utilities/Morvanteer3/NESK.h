// NESK: the archive builder. One instance per process, created by main from the command
// line, configured once (configure) and run once (run). run walks the build period one GMT
// day at a time: the day's poller and server debug-log files are read into events, the
// events are staged per product in temporary files, then each product's events are loaded
// back as one time-ordered stream, corrected and written into the archive.
//
// Invariants:
//  - configure() has returned true before run() or any stage operation is called; until
//    then loggerParams.unit may be null and every logging path checks it.
//  - tempFiles is empty at the start and at the end of every day.
//  - products only grows; a product takes part in a day only if it received an event.
//  - A product name that could leave its directory as part of a file name (see
//    isValidProduct) is never stored, so no file is ever named after it.
//  - Streams (std::list<Event>) are kept in the order of Event::compare; positions are list
//    iterators, which stay valid across insertion and across erasure of other elements.
//
// The operations are split by concern over NESK_*.cpp files. All members are public so that
// each stage can be driven and inspected on its own by the unit tests.
#ifndef QUELTO_NESK_H
#define QUELTO_NESK_H

#include <csignal>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "File/BasicFile.h"
#include "File/FileBase.h"
#include "Logger/LogCommons.h"
#include "Logger/LoggerParams.h"
#include "Time/DateTime.h"
#include "Tools/CmdLineParser.h"
#include "Tools/Name.h"
#include "Tools/SmartPointer.h"
#include "Utilities/Morvanteer3/KeyTable.h"
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

class NESK {
  public:
    // Kind of an event; stored as a signed number in temporary files. The enumerations have
    // a fixed underlying type, so a number read from a file outside the table is a valid
    // value that simply matches no rule.
    enum EventType : int32_t {
        UNDEF = 0,
        CHANGE = 1,
        STATUS = 2,
        SHUTDOWN = 3,
        STARTUP = 4,
        POLLSTART = 5,
        POLLEND = 6,
        ZDREND = 7,
        ZDREND_MN = 8,
        ZERO = 9
    };

    // Where an event came from.
    enum EventSource : int32_t { SRC_UNDEF = 0, SRC_ZDR = 1, SRC_POLL = 2, SRC_NESK = 3 };

    // Anchor at which a correction inserts an event (see insert and isTimeChange).
    // Value 6 is not assigned.
    enum InsertPoint : int32_t {
        IP_NONE = 0,
        IP_POLLSTART_OR_STARTUP = 1,
        IP_POLLEND_OR_STARTUP = 2,
        IP_ADJACENT = 3,
        IP_POLLSTART = 4,
        IP_POLLEND = 5,
        IP_HERE = 7
    };

    // One observation about one feature of one product. A value type; the default event
    // has every number 0, every text empty, type UNDEF, source SRC_UNDEF, written false.
    class Event {
      public:
        Event();

        int32_t time;      // seconds since 1970-01-01 00:00:00 UTC
        int32_t timeZone;  // minutes east of UTC, from the input's TZ= line; not stored
        int32_t endTime;   // end of the poll that produced the event; 0 for log events
        Name feature;
        Name version;
        Name vendor;
        uint32_t issued;
        Name user;
        Name host;
        int32_t used;    // STATUS: licenses held; CHANGE: signed change
        int32_t queued;  // STATUS: licenses waited for; CHANGE: signed change
        EventType type;
        EventSource source;
        uint32_t zeroCount;
        bool written;  // the state was already written to the event archive; not stored

        // True when time, type, source, feature, vendor, user, host, used and queued match.
        bool equal(const Event& other) const;
        // Stream order: by time; at the same second only CHANGE before POLLEND is ordered.
        int compare(const Event& other) const;
        // Writes the event as one record line; false on any failure (nothing is thrown).
        bool save(SmartPointer<FileBase> file) const;
        // Reads one record line into the event; false when reading fails or the line has
        // fewer than 13 fields. timeZone and written keep their values.
        bool load(SmartPointer<FileBase> file);

        // feature ";" vendor ";" user ";" host
        std::string usageKey() const;
        // feature ";" vendor
        std::string featureKey() const;
        // time in decimal ";" usageKey()
        std::string zeroKey() const;

        // The record line of the temporary store: the thirteen stored fields separated by
        // ";". Texts are escaped so that any byte survives the round trip: "\" becomes
        // "\\", ";" "\s", line feed "\n", carriage return "\r" and NUL "\0"; names without
        // these bytes are written unchanged.
        std::string toRecord() const;
        // Appends toRecord() to line.
        void appendRecord(std::string& line) const;
        // Fills the event from a record line; false with fewer than 13 fields.
        bool fromRecord(const std::string& line);
    };

    typedef std::list<Event> EventList;
    typedef std::map<std::string, Event> EventMap;

    // The builder's state for one product, carried from event to event and day to day.
    class ProductCache {
      public:
        ProductCache();

        bool noValidEvents;
        long nextGmtMidnight;
        long nextLocalMidnight;
        long lastPollStart;
        long lastPollEnd;
        std::set<std::string> seenInPoll;
        EventMap correctedUsage;  // usage key -> working state of the corrections
        // correctedUsage by usage id: kept by the corrections while they run, so that
        // finding a state needs no key text.
        KeyTable<EventMap::iterator> correctedIndex;
        EventMap usage;           // usage key -> current use
        EventMap zeroCandidates;  // zero key -> event collecting zero-duration uses
        EventMap knownFeatures;   // feature key -> feature description
        std::string eventFileName;
        long eventFileDay;  // GMT day whose records go to eventFileName, when it is set
        SmartPointer<FileBase> eventFile;
        // The event archive file written before eventFile, kept open until the end of the
        // day being built.
        std::string earlierFileName;
        long earlierFileDay;
        SmartPointer<FileBase> earlierFile;
    };

    // ---- Entry, construction (program shell) ----
    NESK();
    NESK(int argc, char** argv);
    virtual ~NESK();

    bool configure();
    bool run();
    std::string usage() const;
    // Signal handler for SIGABRT, SIGINT and SIGTERM: records the signal in quit.
    static void signal_quit(int signalNumber);
    static volatile std::sig_atomic_t quit;

    // ---- Configuration ----
    void loadMessages();
    void logProc(const std::string& line);
    // "<dir>/NESK-processing-<local basic time>-<pid>.log"
    static std::string processingLogName(const std::string& directory);
    // Parses a command-line date with DateTime::toDate and refuses what toDate would clamp:
    // a year outside 1970 to 2038, a month outside 1 to 12 or a day outside the month throws
    // TimeException TM_YEAR, TM_MONTH or TM_DAY; malformed text throws what toDate throws
    // (TM_INPUT).
    static DateT parseDateStrict(const std::string& text);
    // Maps a missing-out word ("max", "med", "min", "none"/"ignore") to its mode; 1 otherwise.
    static int32_t missingOutValue(const std::string& word);
    // Maps a count-zero word ("count-one", "count-all") to its mode; 0 otherwise.
    static int32_t countZeroValue(const std::string& word);

    // ---- Build driver ----
    // Sets dayStart, dayEnd, localDayStart and localDayEnd for the GMT day starting at day.
    void setDayBounds(const DateTime& day);
    // The host zone's local midnights, taken from its rules, so that a local day of 23 or
    // 25 hours (a summer-time switch) has the right bounds: the latest local midnight at or
    // before t, and the first one after t. Outside the date range the offset at t is used.
    static long localMidnightAtOrBefore(long t);
    static long localMidnightAfter(long t);
    // Builds one GMT day (listing, reading, loading, correcting, processing, clean-up).
    void buildDay(const DateTime& day);
    // archiveDir + sub + "/" + Y + "/" + M + "/" + D + "/", without leading zeros, for the
    // GMT date of day.
    static std::string dayDirectory(const std::string& archiveDir, const std::string& sub,
                                    const DateTime& day);

    // ---- Event model ----
    bool isTimeChange(InsertPoint point) const;
    void updateKnown(const std::string& product, Event& event);
    // updateKnown on cache's feature table, finding entries through index (feature and vendor
    // as a usage id -> entry) when one is given. A walk keeps its index while it erases no
    // entry of the table, and empties it when it does.
    typedef KeyTable<EventMap::iterator> FeatureIndex;
    void updateKnown(ProductCache& cache, Event& event, FeatureIndex* index);
    // A product name may become part of a file name: refuses an empty name, "." and "..",
    // and names holding "/", "\" or a control byte.
    static bool isValidProduct(const std::string& product);
    // atoi semantics without undefined behaviour: leading blanks, optional sign, leading
    // digits (no digits gives 0); the value is taken modulo 2^32 like the C library does.
    static int32_t toInt32(const std::string& text);
    static uint32_t toUInt32(const std::string& text);

    // ---- Poller file reader ----
    void parseTessalin(const std::string& path);

    // ---- Server debug-log reader ----
    void parseZaldor(const std::string& path);
    bool getTime(std::string& line, std::string& daemon, DateTime& clock);
    // The debug-log reader's last clock reading: clock and line time in, clock out. Used by
    // getTime only while active, which parseZaldor sets for one section at a time: within a
    // section the zone does not change, so the same reading gives the same clock.
    struct ClockMemo {
        bool active;
        bool valid;
        int32_t in;
        int hour, minute, second;
        DateTime out;
    };
    ClockMemo clockMemo{false, false, 0, 0, 0, 0, DateTime()};

    // ---- Event stream assembly ----
    void process(const std::string& product, EventList& events);
    void insert(Event& event, InsertPoint point, EventList& events,
                const EventList::iterator& position, bool backward);

    // ---- Event corrections ----
    void correctEvents(const std::string& product, EventList& events);
    void correctEvent(const std::string& product, Event& event, EventList& events,
                      EventList::iterator& position);
    void correctChange(const std::string& product, Event& change, Event& state, EventList& events,
                       EventList::iterator& position);
    void resetNotFound(const std::string& product, EventList& events,
                       EventList::iterator& position);
    bool findEvent(EventList& events, const Event& event, EventList::iterator& position);
    bool matchEvent(const Event& event, const Event& candidate);

    // ---- Same-second and zero-duration rules ----
    void correctZeroDuration(const std::string& product, EventList& events);
    void removeInOut(const std::string& product, EventList& events, EventList::iterator& position,
                     long fromTime, long span);
    void joinSame(const std::string& product, EventList& events, EventList::iterator& position,
                  long fromTime, long span);
    void countZeroEvents(const std::string& product, EventList& events);
    void countZeroAsOne(const std::string& product, EventList& events);
    void floatEvent(const std::string& product, EventList& events, EventList::iterator& position);
    void removeEvent(EventList& events, EventList::iterator& position, EventList::iterator& other);

    // ---- Temporary event store ----
    void saveTemp(const std::string& product, const Event& event);
    bool loadTemp(const std::string& product, EventList& events);
    void insertEvent(EventList& events, const Event& event, EventList::iterator& hint,
                     bool doInsert);
    // tempDir + "nesk_" + product + ".tmp"
    std::string tempFileName(const std::string& product) const;

    // ---- Archive writer ----
    void makeNesk(const std::string& product, long t);
    void writeEventStatus(const std::string& product, long t);
    void writeStatusEvent(const std::string& product, const Event& event);
    // Closes every product's open event archive file (a failed close is logged as error 3).
    void closeEventFiles();
    // Makes name the product's open event archive file for the GMT day starting at day,
    // opening it unless it is open already; false (logged) when it cannot be opened.
    bool openEventFile(ProductCache& cache, const std::string& name, long day);
    // Closes the product's open event archive files.
    void closeEventFile(ProductCache& cache);
    // Closes the event archive files kept open for a return to an earlier day.
    void closeEarlierEventFiles();
    void closeEarlierEventFile(ProductCache& cache);
    // Closes an open output file and forgets it; a failed close is logged as error 3 and
    // the file discarded.
    void closeOutput(SmartPointer<FileBase>& held, std::string& heldName);
    // After a failed write: closes the file and removes it, so that no damaged file stays
    // under an archive name (a later run reads the snapshots back), and marks the build
    // incomplete.
    void discardOutput(SmartPointer<FileBase> file, const std::string& name);
    // Names of the snapshot at t and of the event archive of t's GMT day; without ".gz"
    // when compress is false.
    std::string snapshotFileName(const std::string& product, long t) const;
    std::string eventFileNameFor(const std::string& product, long t) const;
    // The event archive's record line (type code 2 for CHANGE, issued empty when 0).
    static std::string recordLine(const std::string& product, const Event& event,
                                  unsigned long number);
    // isValidProduct, logging error 12 for a refused name.
    bool writableProduct(const std::string& product);

    // ---- Debug dumps (output only at global debug level 5) ----
    void debugEvent(const std::string& label, const Event& event);
    void debugEventStream(const std::string& label, const std::string& product,
                          const EventList& events);
    void debugStatus(const std::string& product);
    // The dump line of an event (built only when it is printed).
    static std::string dumpLine(const std::string& label, const Event& event);

    // ---- File access (never throws) ----
    // Input: ACCESS_READ. Output: written directly under its name, without a lock file,
    // emptied first (ACCESS_WRITE|TRUNCATE|RESERVED|UNSAFE|NOLOCK), or with append true kept
    // and written at its end (ACCESS_WRITE|APPEND|UNSAFE|NOLOCK). The directory is created
    // when missing. Null when the file cannot be opened (logged as error 3).
    SmartPointer<FileBase> openFile(const std::string& path, bool input);
    SmartPointer<FileBase> openFile(const std::string& path, bool input, bool append);
    // The next line that is not blank, trimmed. False at the end of the file (also the end
    // of a gzip stream, without a log line) or after a read failure (logged as error 3; the
    // file is then closed).
    bool readLine(SmartPointer<FileBase> file, std::string& line);

    // ---- Members, in declaration order ----
    LoggerParams loggerParams;
    std::list<CmdLineArgument> arguments;
    LogCommons logMessages;

    std::string archiveDir;
    std::string tempDir;
    bool compress;
    bool logProcessing;
    BasicFile processingLog;
    std::set<std::string> ignorePollerCollisions;
    int32_t missingOutMode;
    int32_t countZeroMode;
    int32_t maxPollTime;
    bool forceLowerUser;
    bool forceLowerHost;
    DateTime periodStart;
    DateTime periodEnd;
    DateTime periodStartGmt;
    DateTime periodEndGmt;
    long dayStart;
    long dayEnd;
    long localDayStart;
    long localDayEnd;
    std::map<std::string, SmartPointer<FileBase>> tempFiles;
    std::map<std::string, ProductCache> products;

    // Run bookkeeping beyond the state record above.
    // The archive writer's record counter: one for the whole run, starting at 0.
    unsigned long recordCounter;
    // Event archive files the writer has opened in this run (a file is emptied only the
    // first time a run opens it).
    std::set<std::string> openedEventFiles;
    // Products refused by isValidProduct on the current day (error 12 is logged once each).
    std::set<std::string> rejectedProducts;
    // GMT day most recently completed by run(), in GMT extended form; empty before the first.
    std::string lastDayBuilt;
    // run() stopped early after a signal (the day it was on was finished first).
    bool interrupted;
    // Something the archive should hold is missing: a day directory could not be read, or a
    // file could not be opened, or a temporary or archive file could not be written. run()
    // then returns false so that the exit status tells the scheduler to build again.
    bool incomplete = false;
    // countZeroAsOne starts the walks over its short windows near its own position when
    // that gives the same walk; true makes every such walk start at the first element.
    bool walkWindowsFromStart = false;

  private:
    NESK(const NESK&) = delete;
    NESK& operator=(const NESK&) = delete;
};

}  // namespace Quelto

#endif
