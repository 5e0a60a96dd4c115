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
    OrderedReader(const std::vector<std::string>& paths) : m_paths(paths), m_slots(read_ahead) { }

    void work()
    {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(m_mutex);
                m_room.wait(lock,
                    [&] { return m_next >= m_paths.size() || m_next < m_consumed + read_ahead; });
                if (m_next >= m_paths.size())
                    return;
                index = m_next++;
            }
            psd::ReadResult result = psd::readFile(m_paths[index]);
            {
                std::lock_guard lock(m_mutex);
                m_slots[index % read_ahead] = std::move(result);
            }
            // Only the consumer waits for a result.
            m_ready.notify_one();
        }
    }

    void consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume)
    {
        for (std::size_t index = 0; index < m_paths.size(); ++index) {
            psd::ReadResult result;
            {
                std::unique_lock lock(m_mutex);
                std::optional<psd::ReadResult>& slot = m_slots[index % read_ahead];
                m_ready.wait(lock, [&] { return slot.has_value(); });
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
    const std::vector<std::string>& m_paths;
    std::vector<std::optional<psd::ReadResult>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::size_t m_next = 0;
    std::size_t m_consumed = 0;
};

} // namespace

void readDocuments(const std::vector<std::string>& paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads)
{
    if (threads == 0)
        threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    threads = std::min(threads, paths.size());
    if (threads <= 1) {
        for (std::size_t index = 0; index < paths.size(); ++index)
            consume(index, psd::readFile(paths[index]));
        return;
    }

    OrderedReader reader(paths);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t count = 0; count < threads; ++count)
        pool.emplace_back([&reader] { reader.work(); });
    reader.consumeAll(consume);
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace stratavue
