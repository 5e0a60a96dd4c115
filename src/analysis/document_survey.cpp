#include "analysis/document_survey.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace stratavue {

namespace {

// How far the readers may run ahead of the consumer.
constexpr std::size_t read_ahead = 64;

// Readers in all once reads are seen to wait: enough to keep a disk's or a file
// server's queue busy, few enough that a pool grown by a passing stall costs
// little when the documents come from the cache again.
constexpr std::size_t kMaxReaders = 8;

// A single slow read proves little on a warm cache (a page fault, a core busy
// elsewhere), and eight readers on two cores cost a warm survey a third more
// time. The pool grows only once this many reads, and one in kSlowShare of all,
// waited. A cold local disk mostly answers under the threshold, so only a small
// share of its reads wait; the share is set low enough that it still grows.
constexpr std::size_t kSlowReadsToGrow = 8;
constexpr std::size_t kSlowShare = 64;
// A disk behind a cache of its own (a virtual machine's, a controller's) answers
// most reads in a tenth of a millisecond or so: hardly any waits for the slow
// time, but each waits several times as long as a read from the page cache, and
// more readers still overlap those waits. So the pool also grows once half of
// the reads, judged after kReadsToJudge of them, took a kWaitShare-th of the slow
// time. Reads from the page cache rarely do: a few are held up by a page fault
// or a core busy elsewhere, never half.
constexpr std::size_t kWaitShare = 16;
constexpr std::size_t kReadsToJudge = 32;

class OrderedReader {
public:
    OrderedReader(const std::vector<std::string>& paths, std::chrono::microseconds slow_read)
        : m_paths(paths), m_slots(read_ahead), m_slow_read(slow_read), m_end(paths.size())
    {
    }
    OrderedReader(const OrderedReader&) = delete;
    OrderedReader& operator=(const OrderedReader&) = delete;

    // Starts readers until there are threads of them.
    void startReaders(std::size_t threads)
    {
        while (m_readers.size() < threads)
            m_readers.emplace_back([this] { work(); });
    }

    // Hands every result to consume in order until should_stop says so; readers
    // grow to at most max_threads once a read is slow. Returns when every reader
    // is done.
    void consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume,
        const std::function<bool()>& should_stop, std::size_t max_threads)
    {
        psd::ReadBuffers buffers;
        for (std::size_t index = 0; index < m_paths.size(); ++index) {
            if (should_stop && should_stop()) {
                // Nothing further is claimed; reads under way finish unused.
                std::lock_guard lock(m_mutex);
                m_end = m_next;
                break;
            }
            psd::ReadResult result;
            {
                std::unique_lock lock(m_mutex);
                std::optional<psd::ReadResult>& slot = m_slots[index % read_ahead];
                while (!slot.has_value()) {
                    // Reading a document of its own beats sleeping until a reader
                    // delivers this one: a wake-up per document costs about as
                    // much as reading one from the cache.
                    if (m_next < m_end && hasRoom())
                        readNext(lock, buffers);
                    else
                        m_ready.wait(lock);
                }
                result = std::move(*slot);
                slot.reset();
                ++m_consumed;
            }
            // One slot came free: one reader may go on.
            m_room.notify_one();
            if (m_readers.size() < max_threads && m_slow.load(std::memory_order_relaxed))
                startReaders(max_threads);
            consume(index, std::move(result));
        }
        // Readers still waiting for room learn that nothing is left to read.
        m_room.notify_all();
        for (std::thread& reader : m_readers)
            reader.join();
    }

private:
    void work()
    {
        psd::ReadBuffers buffers;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock, [&] { return m_next >= m_end || hasRoom(); });
            if (m_next >= m_end)
                return;
            readNext(lock, buffers);
        }
    }

    bool hasRoom() const { return m_next < m_consumed + read_ahead; }

    // Claims the next document, reads it with the lock released and stores it.
    void readNext(std::unique_lock<std::mutex>& lock, psd::ReadBuffers& buffers)
    {
        const std::size_t index = m_next++;
        lock.unlock();
        const auto begun = std::chrono::steady_clock::now();
        // Once reads are seen to wait, they are asked for as suits a disk.
        const psd::ReadAccess access = m_slow.load(std::memory_order_relaxed)
            ? psd::ReadAccess::Waiting
            : psd::ReadAccess::Cached;
        psd::ReadResult result = psd::readFile(m_paths[index], buffers, access);
        // A read from the cache takes tens of microseconds; one that waits for
        // the disk or the network takes far longer, and more readers overlap
        // more of those waits.
        const auto took = std::chrono::steady_clock::now() - begun;
        lock.lock();
        ++m_reads;
        if (took >= m_slow_read)
            ++m_slow_reads;
        if (took * kWaitShare >= m_slow_read)
            ++m_waiting_reads;
        if ((m_slow_reads >= kSlowReadsToGrow && m_slow_reads * kSlowShare >= m_reads)
            || (m_reads >= kReadsToJudge && m_waiting_reads * 2 >= m_reads))
            m_slow.store(true, std::memory_order_relaxed);
        m_slots[index % read_ahead] = std::move(result);
        // The consumer waits only for the oldest result it has not taken.
        if (index == m_consumed)
            m_ready.notify_one();
    }

    const std::vector<std::string>& m_paths;
    std::vector<std::optional<psd::ReadResult>> m_slots;
    const std::chrono::microseconds m_slow_read;
    std::atomic<bool> m_slow { false };
    std::vector<std::thread> m_readers; // touched by the consuming thread only
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::size_t m_end; // no document from here on is claimed
    std::size_t m_next = 0;
    std::size_t m_consumed = 0;
    std::size_t m_reads = 0; // finished, for telling stray slow reads from a slow disk
    std::size_t m_slow_reads = 0;
    std::size_t m_waiting_reads = 0;
};

} // namespace

void readDocuments(const std::vector<std::string>& paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads,
    const std::function<bool()>& should_stop, std::chrono::microseconds slow_read)
{
    // Without a number given, the pool starts with a reader for each core but one,
    // since the calling thread reads as well while it waits, and grows when reads
    // wait. On a cached tree a thread more than there are cores only adds switching.
    const bool grows = threads == 0;
    if (grows) {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        threads = std::min<std::size_t>(cores - 1, 4);
    }
    const std::size_t max_threads = std::min(grows ? kMaxReaders : threads, paths.size());
    threads = std::min(threads, paths.size());
    if (max_threads <= 1) {
        psd::ReadBuffers buffers;
        for (std::size_t index = 0; index < paths.size() && !(should_stop && should_stop());
             ++index)
            consume(index, psd::readFile(paths[index], buffers));
        return;
    }

    OrderedReader reader(paths, slow_read);
    reader.startReaders(threads);
    reader.consumeAll(consume, should_stop, max_threads);
}

} // namespace stratavue
