// Event: one observation about one feature of one product, the one vocabulary of every
// stage of the builder. A value type; the default event has every number 0, every text
// empty, type UNDEF, source SRC_UNDEF, written false.
//
// A stream (EventList) is kept in the order of Event::compare; positions are list
// iterators, which stay valid across insertion and across erasure of other elements. Its
// nodes come from a NodePool, so a stream of millions of events costs no allocator overhead
// and the next stream reuses the memory of the last.
#ifndef QUELTO_EVENT_H
#define QUELTO_EVENT_H

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "Tools/Name.h"
#include "Tools/NodePool.h"

namespace Quelto {

class OutputFile;

// Kind of an event; stored as a signed number in temporary files. The enumerations have a
// fixed underlying type, so a number read from a file outside the table is a valid value
// that simply matches no rule.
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

// Anchor at which a correction inserts an event (see Assembly::insert). Value 6 is not
// assigned.
enum InsertPoint : int32_t {
    IP_NONE = 0,
    IP_POLLSTART_OR_STARTUP = 1,
    IP_POLLEND_OR_STARTUP = 2,
    IP_ADJACENT = 3,
    IP_POLLSTART = 4,
    IP_POLLEND = 5,
    IP_HERE = 7
};

class Event {
  public:
    Event();

    // The numbers first and the names after them, so that no padding sits between fields
    // (80 bytes; a stream holds millions of events).
    int32_t time;      // seconds since 1970-01-01 00:00:00 UTC
    int32_t timeZone;  // minutes east of UTC, from the input's TZ= line; not stored
    int32_t endTime;   // end of the poll that produced the event; 0 for log events
    uint32_t issued;
    int32_t used;    // STATUS: licenses held; CHANGE: signed change
    int32_t queued;  // STATUS: licenses waited for; CHANGE: signed change
    EventType type;
    EventSource source;
    uint32_t zeroCount;
    bool written;  // the state was already written to the event archive; not stored
    Name feature;
    Name version;
    Name vendor;
    Name user;
    Name host;

    // True when time, type, source, feature, vendor, user, host, used and queued match.
    bool equal(const Event& other) const;
    // Stream order: by time; at the same second only CHANGE before POLLEND is ordered.
    int compare(const Event& other) const;
    // Writes the event as one record line; false on any failure (nothing is thrown).
    bool save(OutputFile& file) const;

    // feature ";" vendor ";" user ";" host
    std::string usageKey() const;
    // feature ";" vendor
    std::string featureKey() const;
    // time in decimal ";" usageKey()
    std::string zeroKey() const;

    // The record line of the temporary store: the thirteen stored fields separated by ";".
    // Texts are escaped so that any byte survives the round trip: "\" becomes "\\", ";"
    // "\s", line feed "\n", carriage return "\r" and NUL "\0"; names without these bytes
    // are written unchanged.
    std::string toRecord() const;
    // Appends toRecord() to line.
    void appendRecord(std::string& line) const;
    // Appends the record line of this event with the given user and host texts in place of
    // its own.
    void appendRecordWith(std::string& line, std::string_view userText,
                          std::string_view hostText) const;
    // Fills the event from a record line; false with fewer than 13 fields. timeZone and
    // written keep their values.
    bool fromRecord(const std::string& line);
    // Starts fetching what fromRecord will look at to name the user and host of a record
    // line (see Name::prefetch), so that a reader of many records can ask for the next
    // ones' while it loads this one. Any line is accepted; nothing changes.
    static void prefetchNames(std::string_view line);
};

typedef std::list<Event, PooledAllocator<Event>> EventList;
typedef std::map<std::string, Event> EventMap;

}  // namespace Quelto

#endif
