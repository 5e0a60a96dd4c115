#pragma once

#include "analysis/document_facts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace stratavue {

// A cell holds a text, a whole number, or nothing (a colour mode without text).
using Cell = std::variant<std::monostate, std::string, std::int64_t>;
using Row = std::vector<Cell>;

using CellTest = std::function<bool(const Cell&)>;

// What a document's row keeps beside its cells for its record as the survey
// command gives it: the colour-mode number, the hidden flag, and the layer
// names as a list. The names are kept only when one of them holds a line feed,
// because otherwise the "Layer list" cell splits back into exactly these names;
// so a row costs a few bytes beside its cells.
struct RecordFacts {
    std::vector<std::string> layers_with_line_feeds;
    std::uint32_t layer_count = 0;
    std::uint16_t color_mode_number = 0;
    bool hidden = false;
};

// A test on the cell of one column.
struct Criterion {
    std::size_t column;
    CellTest test;
};

// Which rows a selection keeps: those that pass every criterion and, when
// given, row_test, which is asked with the row's position.
struct Selection {
    std::vector<Criterion> criteria;
    std::function<bool(std::size_t position)> row_test;
    // Told now and then how many rows have been looked at; once it says false
    // the selection ends where it is.
    std::function<bool(std::size_t)> keep_going;
    // When given: how many rows fail each criterion, row_test last, each row
    // counted under every test it fails. Every test is then asked of every row.
    std::vector<std::size_t>* failures = nullptr;
};

// Rows under labelled columns, keyed by an exact text, kept in first-storing
// order. Storing under a present key replaces that row in place. Tables made
// by selection share their rows with the table they came from: a row is never
// changed once stored (a replacement is a new row), so sharing is safe and a
// filtered view of a large table costs a pointer per row.
class ResultsTable {
public:
    explicit ResultsTable(std::vector<std::string> labels);
    // A copy shares the rows. It reads only the rows, never the key index,
    // which a lookup may be making meanwhile: the copy makes its own when it
    // first needs one.
    ResultsTable(const ResultsTable& other);
    ResultsTable& operator=(const ResultsTable& other) = delete;
    ResultsTable(ResultsTable&& other) = default;
    ResultsTable& operator=(ResultsTable&& other) = default;

    // Gives the row's position, which stays the same for as long as the table lives.
    // record holds what the row's record needs beside its cells; facts, when
    // given, are what the optional columns show of the row.
    std::size_t store(const std::string& key, Row row, RecordFacts record = {},
        std::unique_ptr<const DocumentFacts> facts = nullptr);
    // Gives the row at position its facts, keeping its cells.
    void setFacts(std::size_t position, std::unique_ptr<const DocumentFacts> facts);
    // Makes room for rows in all: storing up to that many then moves nothing
    // already stored, which for a large table takes long at each growth.
    void reserve(std::size_t rows);

    std::size_t rowCount() const { return m_rows.size(); }
    std::size_t columnCount() const { return m_labels.size(); }
    const Cell& cell(std::size_t row, std::size_t column) const
    {
        return m_rows[row]->cells[column];
    }
    const std::string& key(std::size_t row) const { return m_rows[row]->key; }
    const RecordFacts& recordFacts(std::size_t row) const { return m_rows[row]->record; }
    // None when the row was stored without them.
    const DocumentFacts* facts(std::size_t row) const { return m_rows[row]->facts.get(); }
    const std::string& label(std::size_t column) const { return m_labels[column]; }
    const std::vector<std::string>& labels() const { return m_labels; }
    std::optional<std::size_t> columnOf(const std::string& label) const;
    // The position of the row stored under key.
    std::optional<std::size_t> rowOf(const std::string& key) const;

    // A new table with the same labels holding, in order and with their keys,
    // the rows whose cell in column passes test. This table is unchanged.
    ResultsTable select(std::size_t column, const CellTest& test) const;
    // The same for several tests at once: the rows that pass every one.
    ResultsTable select(const Selection& selection) const;

    // A new table with these rows in this order, each as source now holds the row
    // of its key; a row source lacks stays as it is.
    ResultsTable refreshedFrom(const ResultsTable& source) const;

    // For the last owner of a table about to go: lets go of up to count of its
    // rows, or of as many entries of the key index first. Gives whether anything
    // is left. A large table freed a slice at a time, with pauses between,
    // leaves the heap it was allocated from to other threads meanwhile.
    friend bool releaseSome(std::shared_ptr<const ResultsTable>& table, std::size_t count);

private:
    struct StoredRow {
        std::string key;
        Row cells;
        RecordFacts record;
        std::unique_ptr<const DocumentFacts> facts;
    };

    void index() const;

    std::vector<std::string> m_labels;
    std::vector<std::shared_ptr<const StoredRow>> m_rows;
    // Keys to positions, made when first needed: tables made by selection are
    // mostly only shown, never stored into.
    mutable std::unordered_map<std::string_view, std::size_t> m_index;
};

bool releaseSome(std::shared_ptr<const ResultsTable>& table, std::size_t count);

// The three tests the filters use.
CellTest containsText(std::string needle);
CellTest isOneOf(std::vector<std::string> texts);
CellTest inRange(std::int64_t minimum, std::int64_t maximum);

} // namespace stratavue
