#include "analysis/document_survey.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace stratavue {

namespace {

// How far the readers may run ahead of the consumer.
constexpr std::size_t read_ahead = 64;

class OrderedReader {
public:
    OrderedReader(const std::vector<std::string>& paths)
        : m_paths(paths), m_slots(read_ahead), m_end(paths.size())
    {
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock, [&] { return m_next >= m_end || hasRoom(); });
            if (m_next >= m_end)
                return;
            readNext(lock);
        }
    }

    void consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume,
        const std::function<bool()>& should_stop)
    {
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
                        readNext(lock);
                    else
                        m_ready.wait(lock);
                }
                result = std::move(*slot);
                slot.reset();
                ++m_consumed;
            }
            // One slot came free: one reader may go on.
            m_room.notify_one();
            consume(index, std::move(result));
        }
        // Readers still waiting for room learn that nothing is left to read.
        m_room.notify_all();
    }

private:
    bool hasRoom() const { return m_next < m_consumed + read_ahead; }

    // Claims the next document, reads it with the lock released and stores it.
    void readNext(std::unique_lock<std::mutex>& lock)
    {
        const std::size_t index = m_next++;
        lock.unlock();
        psd::ReadResult result = psd::readFile(m_paths[index]);
        lock.lock();
        m_slots[index % read_ahead] = std::move(result);
        // The consumer waits only for the oldest result it has not taken.
        if (index == m_consumed)
            m_ready.notify_one();
    }

    const std::vector<std::string>& m_paths;
    std::vector<std::optional<psd::ReadResult>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::size_t m_end; // no document from here on is claimed
    std::size_t m_next = 0;
    std::size_t m_consumed = 0;
};

} // namespace

void readDocuments(const std::vector<std::string>& paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads,
    const std::function<bool()>& should_stop)
{
    if (threads == 0)
        threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    threads = std::min(threads, paths.size());
    if (threads <= 1) {
        for (std::size_t index = 0; index < paths.size() && !(should_stop && should_stop());
             ++index)
            consume(index, psd::readFile(paths[index]));
        return;
    }

    OrderedReader reader(paths);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t count = 0; count < threads; ++count)
        pool.emplace_back([&reader] { reader.work(); });
    reader.consumeAll(consume, should_stop);
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace stratavue
