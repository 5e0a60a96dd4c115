#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace stratavue {

// A cell holds a text, a whole number, or nothing (a colour mode without text).
using Cell = std::variant<std::monostate, std::string, std::int64_t>;
using Row = std::vector<Cell>;

// Rows under labelled columns, keyed by an exact text, kept in first-storing
// order. Storing under a present key replaces that row in place.
class ResultsTable {
public:
    explicit ResultsTable(std::vector<std::string> labels);

    void store(const std::string& key, Row row);

    std::size_t rowCount() const { return m_rows.size(); }
    std::size_t columnCount() const { return m_labels.size(); }
    const Cell& cell(std::size_t row, std::size_t column) const { return m_rows[row][column]; }
    const std::string& key(std::size_t row) const { return m_keys[row]; }
    const std::string& label(std::size_t column) const { return m_labels[column]; }
    const std::vector<std::string>& labels() const { return m_labels; }
    std::optional<std::size_t> columnOf(const std::string& label) const;

    // A new table with the same labels holding, in order and with their keys,
    // the rows whose cell in column passes test. This table is unchanged.
    ResultsTable select(std::size_t column, const std::function<bool(const Cell&)>& test) const;

private:
    std::vector<std::string> m_labels;
    std::vector<std::string> m_keys;
    std::vector<Row> m_rows;
    std::unordered_map<std::string, std::size_t> m_index;
};

// The three tests the filters use.
std::function<bool(const Cell&)> containsText(std::string needle);
std::function<bool(const Cell&)> isOneOf(std::vector<std::string> texts);
std::function<bool(const Cell&)> inRange(std::int64_t minimum, std::int64_t maximum);

} // namespace stratavue
