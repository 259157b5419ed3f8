// RecordBatcher: turns events into record lines (Event::appendRecord, one line each) on a
// second thread while the caller goes on reading. The caller adds events, each for a target
// (a small number it chooses, one per destination); the lines come back to the caller as
// chunks, each holding the lines of consecutive events of one target, through take.
//
// Order: a target's lines come back in the order its events were added; no chunk is handed
// back before every earlier-added event's line was handed back. Events are formatted in
// batches: a full batch goes to the second thread, and the caller takes the lines of the
// batch before at that moment, so at most two batches are pending. flush formats whatever is
// pending (on the caller's thread when no batch was ever full, so small volumes never start
// a thread) and makes every line available to take. discard drops whatever is pending.
//
// The events' names are read on the second thread: Names are never released and their
// texts never change, so that is safe while the caller interns more. An event may come with
// its user and host as texts, which the batch copies; its own user and host are not read. Without a second thread
// to be had, the caller formats. Not copyable; one caller thread.
#ifndef QUELTO_RECORDBATCHER_H
#define QUELTO_RECORDBATCHER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class RecordBatcher {
  public:
    struct Chunk {
        uint32_t target;
        size_t records;    // lines in text
        std::string text;  // record lines, each ended by "\n"
    };

    explicit RecordBatcher(size_t batchEvents = 8192);
    ~RecordBatcher();
    RecordBatcher(const RecordBatcher&) = delete;
    RecordBatcher& operator=(const RecordBatcher&) = delete;

    // Queues the event's line. When the batch is full, returns true: formatted chunks are
    // waiting to be taken.
    bool add(uint32_t target, const Event& event);
    // The same with user and host given as texts.
    bool add(uint32_t target, const Event& event, const std::string& user,
             const std::string& host);
    // Formats everything pending; every line is then waiting to be taken.
    void flush();
    // Moves the chunks waiting to be taken into out (emptied first), in order.
    void take(std::vector<Chunk>& out);
    // Drops every pending event and waiting chunk.
    void discard();

  private:
    // A queued event; with texts, its user and host are the bytes [user, user + userSize)
    // and [host, host + hostSize) of the batch's texts.
    struct Item {
        uint32_t target;
        bool texts;
        size_t user, userSize, host, hostSize;
        Event event;
    };
    struct Batch {
        std::vector<Item> items;
        std::string texts;
        void clear() {
            items.clear();
            texts.clear();
        }
    };

    static void format(const Batch& batch, std::vector<Chunk>& out);
    // Hands a full batch over; true when chunks are waiting to be taken.
    bool added();
    void waitIdle(std::unique_lock<std::mutex>& lock);
    void work();

    size_t batchEvents;
    Batch filling;
    std::vector<Chunk> ready;  // formatted, waiting to be taken

    std::thread worker;
    bool noThread;
    std::mutex mutex;
    std::condition_variable changed;
    Batch inFlight;                // guarded by mutex while busy
    std::vector<Chunk> inFlightOut;  // guarded by mutex while busy
    bool busy;
    bool stopping;
};

}  // namespace Quelto

#endif
