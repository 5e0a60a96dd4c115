/*
 * Gathers measurements, memory figures, ping waits, share figures and notes, then prints them in
 * one go. The add calls only store, so nothing is compared until print, which must come after
 * them. Ratios are looked up by figure name and document count at that point, so figures may be
 * added in any order.
 */
#pragma once

#include "app_passes.h"
#include "measurement.h"
#include "responsiveness.h"
#include "slow_share.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Collects the figures and prints them with the ratios the targets are set on.
class Report {
public:
    // Measurements print in the order added. Duplicates are not merged: each gets its row, but a
    // lookup finds the first.
    void add(Measurement measurement) { m_measurements.push_back(std::move(measurement)); }
    void addMemory(std::size_t documents, RowStyle rows, const MemoryUse& use);
    // The ping probe's runs over one tree.
    void addResponsiveness(std::size_t documents, bool accessibility,
        const std::vector<std::vector<ActionWait>>& runs);
    void addNote(std::string note) { m_notes.push_back(std::move(note)); }
    void addCorpusLine(std::string line) { m_corpus.push_back(std::move(line)); }
    // Must equal the documents count of the main tree's measurements, or the ratios tied to that
    // tree are left out.
    void setMainTree(std::size_t documents) { m_main_documents = documents; }
    // A figure on the slow share, with what the share counted in each timed run.
    struct ShareFigure {
        std::string delay;
        Measurement measurement;
        // In the same order as measurement.seconds, with which printShare pairs it by index.
        std::vector<ShareCounters> runs;
    };
    void addShare(ShareFigure figure) { m_share.push_back(std::move(figure)); }

    void print(std::FILE* out) const;

private:
    struct Memory {
        std::size_t documents;
        RowStyle rows;
        MemoryUse use;
    };

    // Both lookups return null when nothing matches.
    const Measurement* find(const std::string& name, std::size_t documents) const;
    const Measurement* findAny(const std::string& name) const;
    void printTimes(std::FILE* out) const;
    void printRatios(std::FILE* out) const;
    void printMemory(std::FILE* out) const;
    void printResponsiveness(std::FILE* out) const;
    void printShare(std::FILE* out) const;

    std::vector<Measurement> m_measurements;
    std::vector<Memory> m_memory;
    struct Responsiveness {
        std::size_t documents;
        bool accessibility;
        // Outer index the run, inner index the action.
        std::vector<std::vector<ActionWait>> runs;
    };
    std::vector<Responsiveness> m_responsiveness;
    std::vector<ShareFigure> m_share;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_corpus;
    std::size_t m_main_documents = 0;
};

} // namespace bench
