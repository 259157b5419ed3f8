/*
 * Turns queued events into record lines with two batches that trade places: the caller fills one
 * while a worker thread formats the other. When filling is full, added waits for the worker to go
 * idle, moves the previous batch's chunks to ready and swaps the full batch in. busy says who owns
 * inFlight and inFlightOut, the worker while it is true and the caller while it is false, and it
 * changes only under the mutex. filling and ready belong to the caller alone and need no lock.
 */
#include "Utilities/Morvanteer3/RecordBatcher.h"

#include <iterator>
#include <string_view>
#include <system_error>

namespace Quelto {

RecordBatcher::RecordBatcher(size_t batchEvents)
    : batchEvents(batchEvents == 0 ? 1 : batchEvents), noThread(false), busy(false),
      stopping(false) {}

RecordBatcher::~RecordBatcher() {
    // The thread starts with the first full batch, so there may be none to join.
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    // The mutex must be free by now, or the worker could not wake to see stopping. A batch still
    // in flight is formatted first, and its lines go with the object.
    worker.join();
}

void RecordBatcher::format(const Batch& batch, std::vector<Chunk>& out) {
    const std::string_view texts(batch.texts);
    for (const Item& item : batch.items) {
        // A chunk ends where the target changes: targets 0, 0, 1, 0 give three chunks. If out
        // already ends in a chunk of the same target, the new lines extend it.
        if (out.empty() || out.back().target != item.target) {
            out.push_back(Chunk{item.target, 0, std::string()});
            out.back().text.reserve(128 * 1024);
        }
        Chunk& chunk = out.back();
        if (item.texts)
            item.event.appendRecordWith(chunk.text, texts.substr(item.user, item.userSize),
                                        texts.substr(item.host, item.hostSize));
        else
            item.event.appendRecord(chunk.text);
        chunk.text += '\n';
        ++chunk.records;
    }
}

void RecordBatcher::waitIdle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !busy; });
}

bool RecordBatcher::add(uint32_t target, const Event& event) {
    filling.items.push_back(Item{target, false, 0, 0, 0, 0, event});
    return added();
}

bool RecordBatcher::add(uint32_t target, const Event& event, const std::string& user,
                        const std::string& host) {
    // Positions are stored, not pointers, because texts may move as it grows. With 10 bytes
    // already there, user "ann" and host "ws1" become 10, 3 and 13, 3.
    const size_t at = filling.texts.size();
    filling.texts += user;
    filling.texts += host;
    filling.items.push_back(Item{target, true, at, user.size(), at + user.size(), host.size(),
                                 event});
    return added();
}

bool RecordBatcher::added() {
    if (filling.items.size() < batchEvents) return false;

    if (!worker.joinable() && !noThread) {
        try {
            worker = std::thread(&RecordBatcher::work, this);
        } catch (const std::system_error&) {
            // A failed start is remembered, so later full batches are formatted here without
            // trying again.
            noThread = true;
        }
    }
    if (noThread) {
        format(filling, ready);
        filling.clear();
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    waitIdle(lock);
    // The older batch's lines must reach ready before the newer batch is handed over; this is what
    // keeps the order.
    std::move(inFlightOut.begin(), inFlightOut.end(), std::back_inserter(ready));
    inFlightOut.clear();
    std::swap(inFlight, filling);
    filling.clear();
    busy = true;
    changed.notify_all();
    return true;
}

void RecordBatcher::flush() {
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(mutex);
        waitIdle(lock);
        std::move(inFlightOut.begin(), inFlightOut.end(), std::back_inserter(ready));
        inFlightOut.clear();
    }
    // The partial batch is the newest, so it is formatted after the in-flight lines have been
    // moved.
    format(filling, ready);
    filling.clear();
}

void RecordBatcher::take(std::vector<Chunk>& out) {
    out.clear();
    out.swap(ready);
}

void RecordBatcher::discard() {
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(mutex);
        // Without this wait the worker could still add chunks to inFlightOut after it was cleared.
        waitIdle(lock);
        inFlightOut.clear();
    }
    filling.clear();
    ready.clear();
}

void RecordBatcher::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return busy || stopping; });
        // busy is tested rather than stopping, so a batch handed over just before the end is still
        // finished.
        if (!busy) return;
        // While busy, the caller touches neither the batch nor its output.
        lock.unlock();
        format(inFlight, inFlightOut);
        lock.lock();
        inFlight.clear();
        busy = false;
        changed.notify_all();
    }
}

}  // namespace Quelto
