// Writes a gzip file with libdeflate: the bytes given are cut into blocks of a fixed size,
// and each block becomes one complete gzip member, so that the file is read by every gzip
// reader (gunzip, zlib, Python) as the concatenation of the blocks. An empty file is one
// empty member. Opened to append, the members follow the bytes the file holds already, which
// stay as they are; nothing written then adds nothing to a file that was not empty.
//
// Full blocks are compressed and written on a second thread while the caller goes on filling
// the next block. Handed-over blocks wait in a queue, so that a caller that fills blocks
// faster than they are compressed goes on and the queue drains while it does other work;
// the blocks waiting in the queues of all writers of the process stay within queueBudget()
// bytes (a writer whose queue is empty may always hand over one block). A failed block is
// reported by the first write that follows its end (write returns false there and after)
// and always by finish. The blocks reach the file in the order they were written. After a
// failure nothing more is written. finish and abandon leave no thread running; the
// destructor abandons.
//
// Not copyable; one caller thread at a time.
#ifndef QUELTO_GZIPWRITER_H
#define QUELTO_GZIPWRITER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace Quelto {

class GzipWriter {
  public:
    static const size_t defaultQueueBudget = 32 * 1024 * 1024;
    // The bytes the blocks waiting in the queues of all writers may take. A larger budget
    // lets the compressors go on longer while the callers do other work, at the cost of the
    // memory the blocks hold. Lowering it holds back hand-overs from then on; blocks queued
    // already stay.
    static size_t queueBudget();
    static void setQueueBudget(size_t bytes);

    // Level as libdeflate counts it (6 writes fewer bytes than zlib's level 6).
    explicit GzipWriter(int level = 6, size_t blockSize = 1024 * 1024);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // Creates or empties the file (or, with append, keeps its bytes and writes after them);
    // false when it cannot be opened.
    bool open(const std::string& path, bool append = false);
    // False when this or an earlier block could not be compressed or written.
    bool write(const char* data, size_t n);
    // Writes what is left, waits for the second thread and closes the file: false when any
    // part of the file failed (including the close).
    bool finish();
    // Stops without writing the rest and closes the file.
    void abandon();

    // Bytes of the blocks handed over by every writer of the process and not yet packed or
    // dropped.
    static size_t queued();

  private:
    // Compresses one block as a member and writes it; false on failure.
    bool pack(const std::vector<char>& block);
    // Hands the full filling block to the second thread (started on first use).
    bool handOver();
    void waitIdle(std::unique_lock<std::mutex>& lock);
    void stopWorker();
    void work();

    int level;
    size_t blockSize;
    int fd;
    // Set when no member is owed: a block was written, or the file held bytes already.
    bool anyBlock;
    libdeflate_compressor* compressor;
    std::vector<char> filling;
    std::vector<char> packed;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> queue;  // handed over, not yet taken by the second thread
    std::vector<char> spare;              // a packed block's memory, for the next filling
    bool busy;                            // the second thread is packing a block
    bool stopping;
    // Set under the mutex; read without it by write.
    std::atomic<bool> failed;
};

}  // namespace Quelto

#endif
