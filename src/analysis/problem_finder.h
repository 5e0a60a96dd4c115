#pragma once

#include "analysis/psd_reader.h"
#include "analysis/results_table.h"
#include "analysis/rule_profiles.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// What is known of the listed documents beyond their rows: their problems,
// and the rules of the profiles checked against that each breaks. Filled on
// the window's thread as the documents are read; a model reads it as it
// paints, and work beside the window reads a copy of it.
struct Findings {
    // A row's bits once its problems are known; the problems are psd::Problem bits.
    static constexpr std::uint8_t kKnown = 0x80;

    // By position in the table the finding started from.
    std::vector<std::uint8_t> bits;
    // The rules checked against, in the order of the profiles and their rules,
    // with their texts in the language in force when the finding started.
    std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles;
    std::vector<const stratavue::rules::Rule*> rules;
    std::vector<const stratavue::rules::Profile*> rule_profiles; // by rule
    QStringList rule_texts; // by rule
    // The rules each document breaks, by its key in the table the finding
    // started from, which every table made from that one shares and which the
    // findings keep for their keys.
    std::shared_ptr<const stratavue::ResultsTable> table;
    std::unordered_map<std::string_view, std::vector<std::uint16_t>> broken;

    const std::vector<std::uint16_t>* brokenBy(std::string_view key) const
    {
        const auto found = broken.find(key);
        return found == broken.end() ? nullptr : &found->second;
    }
};

// Finds the problems of every document of a results table beside the window,
// once its rows are on screen, and checks them against the profiles chosen: a
// row whose facts were read with it has its problems already; the other
// documents (every one, when there are rules to check) are read again, a chunk
// at a time, each chunk a job on a worker. Nothing here waits: the counts grow
// as chunks come back, and a new start or the finder's end drops what is
// under way.
class ProblemFinder final : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint8_t kKnown = Findings::kKnown;

    // found is called on the window's thread each time more is known.
    explicit ProblemFinder(std::function<void()> found);
    ~ProblemFinder() override;

    // Finds the problems of table's rows from scratch, reading documents as
    // options say, and checks them against profiles (none: nothing checked);
    // what was found before is forgotten.
    void start(std::shared_ptr<const stratavue::ResultsTable> table,
        stratavue::psd::ReadOptions options,
        std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles = nullptr);
    // Forgets everything and reads no further.
    void stop();

    // What is known, which stays the same object from one start to the next.
    const std::shared_ptr<Findings>& findings() const { return m_findings; }
    const std::vector<std::uint8_t>& bits() const { return m_findings->bits; }
    // How many rows are known, of how many.
    std::size_t known() const { return m_known; }
    std::size_t rows() const { return m_findings->bits.size(); }
    // How many of the rows known have problem; how many break rule (by its
    // position in findings()->rules).
    std::size_t count(stratavue::psd::Problem problem) const;
    std::size_t ruleCount(std::size_t rule) const;

    // For tests: runs on the worker before each chunk is read; may hold it back.
    static void setChunkHook(std::function<void()> hook);

private:
    using Chunk = std::vector<std::uint32_t>; // positions in the table
    // What a chunk found of each of its documents.
    struct Found {
        std::vector<std::uint8_t> bits;
        std::vector<std::vector<std::uint16_t>> broken;
    };

    void readNext();
    void take(const Chunk& chunk, const Found& found);
    void remember(std::size_t position, std::uint8_t bits);

    std::function<void()> m_found;
    std::shared_ptr<const stratavue::ResultsTable> m_table;
    stratavue::psd::ReadOptions m_options;
    std::shared_ptr<Findings> m_findings = std::make_shared<Findings>();
    std::vector<std::uint32_t> m_unread; // positions still to read, last first
    std::size_t m_known = 0;
    std::array<std::size_t, 8> m_counts {}; // by bit
    std::vector<std::size_t> m_rule_counts; // by rule
    // Set for the chunk under way when it is of no use any more.
    std::shared_ptr<std::atomic<bool>> m_dropped;
};
