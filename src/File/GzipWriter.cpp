/*
 * Collects bytes in filling and passes full blocks through queue to a worker thread, which
 * compresses and writes them. finish packs the remainder on the caller's thread once the worker
 * has stopped. While the worker runs, the mutex guards queue, busy, stopping and spare; filling
 * belongs to the caller. pack takes no lock, because it runs either in the worker or in the caller
 * with no worker alive.
 */
#include "File/GzipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace Quelto {

namespace {

// Bytes of the blocks handed over by every writer and not yet packed.
std::atomic<size_t> queuedBytes(0);
std::atomic<size_t> budget(GzipWriter::defaultQueueBudget);

}  // namespace

const size_t GzipWriter::defaultQueueBudget;

size_t GzipWriter::queueBudget() { return budget.load(); }

void GzipWriter::setQueueBudget(size_t bytes) { budget.store(bytes); }

size_t GzipWriter::queued() {
    return queuedBytes.load();
}

// A block size of 0 would leave write without room and looping for good, so it becomes 1.
GzipWriter::GzipWriter(int level, size_t blockSize)
    : level(level),
      blockSize(blockSize > 0 ? blockSize : 1),
      fd(-1),
      anyBlock(false),
      compressor(nullptr),
      busy(false),
      stopping(false),
      failed(false) {}

// abandon has to come first: it joins the worker, which may still be using the compressor.
GzipWriter::~GzipWriter() {
    abandon();
    if (compressor) libdeflate_free_compressor(compressor);
}

bool GzipWriter::open(const std::string& path, bool append) {
    abandon();
    if (!compressor) compressor = libdeflate_alloc_compressor(level);
    if (!compressor) return false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                0666);
    if (fd < 0) return false;
    struct stat info;
    // An appended file that already holds bytes owes no member, so finish adds no empty one to it.
    anyBlock = append && fstat(fd, &info) == 0 && info.st_size > 0;
    failed = false;
    filling.clear();
    filling.reserve(blockSize);
    return true;
}

bool GzipWriter::pack(const std::vector<char>& block) {
    size_t bound = libdeflate_gzip_compress_bound(compressor, block.size());
    if (packed.size() < bound) packed.resize(bound);
    size_t size =
        libdeflate_gzip_compress(compressor, block.data(), block.size(), packed.data(), bound);
    if (size == 0) return false;
    const char* p = packed.data();
    while (size > 0) {
        ssize_t done = ::write(fd, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Returns only when the queue is empty, so a stop request still lets queued blocks be packed, or
// dropped after a failure. The lock is released around pack so that the caller can queue more
// meanwhile.
void GzipWriter::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) return;
        std::vector<char> block = std::move(queue.front());
        queue.pop_front();
        busy = true;
        // After a failure the blocks still queued are dropped.
        bool ok = !failed;
        if (ok) {
            lock.unlock();
            ok = pack(block);
            lock.lock();
        }
        if (!ok) failed = true;
        // Subtracted only now, so the block being packed counts against the budget too; the size
        // must be read before clear.
        queuedBytes -= block.size();
        block.clear();
        if (spare.capacity() < block.capacity()) spare.swap(block);
        busy = false;
        changed.notify_all();
    }
}

// An empty queue is not enough, since work takes a block out before packing it; busy covers that
// gap.
void GzipWriter::waitIdle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return queue.empty() && !busy; });
}

bool GzipWriter::handOver() {
    if (!worker.joinable()) {
        stopping = false;
        try {
            worker = std::thread(&GzipWriter::work, this);
        } catch (const std::system_error&) {
            // No second thread to be had: the caller compresses the block itself.
            anyBlock = true;
            if (!pack(filling)) failed = true;
            filling.clear();
            return !failed;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Other writers' blocks count against the budget too; this writer waits only on its
    // own queue, which its own thread empties.
    changed.wait(lock, [this] {
        // With the default budget and blocks of 1 MiB, 31 MiB already queued lets this block
        // through (32 <= 32); 32 MiB does not, unless this writer's own queue is empty.
        return failed || queue.empty() || queuedBytes.load() + filling.size() <= budget.load();
    });
    if (failed) return false;
    queuedBytes += filling.size();
    queue.push_back(std::move(filling));
    filling.swap(spare);
    filling.clear();
    filling.reserve(blockSize);
    anyBlock = true;
    changed.notify_all();
    return true;
}

// With a block size of 10, 7 bytes filled and n = 15, it takes 3 and hands over, takes 10 and
// hands over, and keeps 2. Handing over as soon as a block is full keeps room at 1 or more.
bool GzipWriter::write(const char* data, size_t n) {
    if (fd < 0 || failed) return false;
    while (n > 0) {
        size_t room = blockSize - filling.size();
        size_t take = n < room ? n : room;
        filling.insert(filling.end(), data, data + take);
        data += take;
        n -= take;
        if (filling.size() == blockSize && !handOver()) return false;
    }
    return true;
}

void GzipWriter::stopWorker() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, or the worker could miss the signal between testing its condition
        // and going to sleep.
        stopping = true;
        changed.notify_all();
    }
    worker.join();
    stopping = false;
}

bool GzipWriter::finish() {
    if (fd < 0) return false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitIdle(lock);
    }
    stopWorker();
    bool ok = !failed;
    if (ok && (!filling.empty() || !anyBlock)) ok = pack(filling);
    // Some write errors surface only at close, so its result counts.
    if (::close(fd) != 0) ok = false;
    fd = -1;
    failed = !ok;
    std::vector<char>().swap(filling);
    std::vector<char>().swap(spare);
    std::vector<char>().swap(packed);
    return ok;
}

// Setting failed makes work discard the queue, yet the thread still runs through it, which takes
// the dropped bytes off queuedBytes.
void GzipWriter::abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A block being packed is completed; those not yet begun are dropped.
        failed = true;
    }
    stopWorker();
    if (fd >= 0) ::close(fd);
    fd = -1;
    std::vector<char>().swap(filling);
    std::vector<char>().swap(spare);
    std::vector<char>().swap(packed);
}

}  // namespace Quelto
