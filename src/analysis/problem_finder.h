#pragma once

#include "analysis/psd_reader.h"
#include "analysis/results_table.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Finds the problems of every document of a results table beside the window,
// once its rows are on screen: a row whose facts were read with it has them
// already; the other documents are read again with their details, a chunk at a
// time, each chunk a job on a worker. Nothing here waits: the counts grow as
// chunks come back, and a new start or the finder's end drops what is under way.
class ProblemFinder final : public QObject {
    Q_OBJECT

public:
    // A row's bits once its problems are known; the problems are psd::Problem bits.
    static constexpr std::uint8_t kKnown = 0x80;

    // found is called on the window's thread each time more is known.
    explicit ProblemFinder(std::function<void()> found);
    ~ProblemFinder() override;

    // Finds the problems of table's rows from scratch, reading documents as
    // options say; what was found before is forgotten.
    void start(
        std::shared_ptr<const stratavue::ResultsTable> table, stratavue::psd::ReadOptions options);
    // Forgets everything and reads no further.
    void stop();

    // By position in the table given to start: the problem bits, with kKnown
    // once known.
    const std::vector<std::uint8_t>& bits() const { return m_bits; }
    // How many rows' problems are known, of how many.
    std::size_t known() const { return m_known; }
    std::size_t rows() const { return m_bits.size(); }
    // How many of the rows known have problem.
    std::size_t count(stratavue::psd::Problem problem) const;

    // For tests: runs on the worker before each chunk is read; may hold it back.
    static void setChunkHook(std::function<void()> hook);

private:
    using Chunk = std::vector<std::uint32_t>; // positions in the table

    void readNext();
    void take(const Chunk& chunk, const std::vector<std::uint8_t>& bits);
    void remember(std::size_t position, std::uint8_t bits);

    std::function<void()> m_found;
    std::shared_ptr<const stratavue::ResultsTable> m_table;
    stratavue::psd::ReadOptions m_options;
    std::vector<std::uint8_t> m_bits;
    std::vector<std::uint32_t> m_unread; // positions still to read, last first
    std::size_t m_known = 0;
    std::array<std::size_t, 8> m_counts {}; // by bit
    // Set for the chunk under way when it is of no use any more.
    std::shared_ptr<std::atomic<bool>> m_dropped;
    bool m_reading = false;
};
