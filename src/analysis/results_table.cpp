#include "analysis/results_table.h"

#include <algorithm>
#include <utility>

namespace stratavue {

ResultsTable::ResultsTable(std::vector<std::string> labels) : m_labels(std::move(labels)) { }

void ResultsTable::store(const std::string& key, Row row)
{
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_rows[found->second] = std::move(row);
        return;
    }
    m_index.emplace(key, m_rows.size());
    m_keys.push_back(key);
    m_rows.push_back(std::move(row));
}

std::optional<std::size_t> ResultsTable::columnOf(const std::string& label) const
{
    const auto found = std::find(m_labels.begin(), m_labels.end(), label);
    if (found == m_labels.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_labels.begin());
}

ResultsTable ResultsTable::select(
    std::size_t column, const std::function<bool(const Cell&)>& test) const
{
    ResultsTable chosen(m_labels);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (test(m_rows[row][column])) {
            chosen.store(m_keys[row], m_rows[row]);
        }
    }
    return chosen;
}

// Only text cells can contain text: a number or an empty cell fails every
// needle, the empty one included. The filters apply this test to text columns
// only, where the empty needle keeps every row.
std::function<bool(const Cell&)> containsText(std::string needle)
{
    return [needle = std::move(needle)](const Cell& cell) {
        const auto* text = std::get_if<std::string>(&cell);
        return text != nullptr && text->find(needle) != std::string::npos;
    };
}

std::function<bool(const Cell&)> isOneOf(std::vector<std::string> texts)
{
    return [texts = std::move(texts)](const Cell& cell) {
        const auto* text = std::get_if<std::string>(&cell);
        return text != nullptr && std::find(texts.begin(), texts.end(), *text) != texts.end();
    };
}

std::function<bool(const Cell&)> inRange(std::int64_t minimum, std::int64_t maximum)
{
    return [minimum, maximum](const Cell& cell) {
        const auto* number = std::get_if<std::int64_t>(&cell);
        return number != nullptr && minimum <= *number && *number <= maximum;
    };
}

} // namespace stratavue
