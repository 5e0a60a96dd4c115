/*
 * Stores rows by key and derives filtered or refreshed tables from them by sharing pointers to
 * unchanging rows. The key index is built when a lookup or a store first needs it; storing then
 * keeps it in step with the row list, while derived tables begin without one. Its keys are views
 * into the stored rows, which dictates the order of steps wherever a row is replaced or released.
 * Selection runs each row through cell tests and an optional position test, and can count the
 * failures of each.
 */
#include "analysis/results_table.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace stratavue {

ResultsTable::ResultsTable(std::vector<std::string> labels) : m_labels(std::move(labels)) { }

ResultsTable::ResultsTable(const ResultsTable& other)
    : m_labels(other.m_labels), m_rows(other.m_rows)
{
}

void ResultsTable::index() const
{
    // Equal sizes mean the index is current, because keys are unique and store() updates both
    // together. The views stay valid when m_rows grows, as each row has its own allocation. This
    // writes from const methods, so two threads must not make the first lookup at once.
    if (m_index.size() == m_rows.size())
        return;
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_index.emplace(m_rows[row]->key, row);
}

bool releaseSome(std::shared_ptr<const ResultsTable>& table, std::size_t count)
{
    // A count above 1 means other owners, who keep the table; 0 means the pointer is already null.
    if (table.use_count() != 1) {
        table.reset();
        return false;
    }
    // Every table is made mutable and only handed on as const; with the one
    // reference here nothing else sees it change.
    ResultsTable& owned = const_cast<ResultsTable&>(*table);
    // The index refers to the rows' keys, so it goes first.
    if (!owned.m_index.empty()) {
        for (; count > 0 && !owned.m_index.empty(); --count)
            owned.m_index.erase(owned.m_index.begin());
        // True even when the index has just run empty, since the rows are still to go. With 5000
        // indexed rows and a count of 2000, three calls empty the index and three more the rows,
        // the sixth giving false.
        return true;
    }
    const std::size_t dropped = std::min(count, owned.m_rows.size());
    // Taking rows from the end shifts none of the others. A row's memory is freed only if no other
    // table shares it.
    owned.m_rows.erase(
        owned.m_rows.end() - static_cast<std::ptrdiff_t>(dropped), owned.m_rows.end());
    if (!owned.m_rows.empty())
        return true;
    table.reset();
    return false;
}

void ResultsTable::reserve(std::size_t rows)
{
    index();
    m_rows.reserve(rows);
    m_index.reserve(rows);
}

std::size_t ResultsTable::store(
    const std::string& key, Row row, RecordFacts record, std::unique_ptr<const DocumentFacts> facts)
{
    // Without a current index, a key already present would look new and be stored twice.
    index();
    auto stored = std::make_shared<const StoredRow>(
        StoredRow { key, std::move(row), std::move(record), std::move(facts) });
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        // Copied out first, because erasing the entry invalidates found.
        const std::size_t position = found->second;
        // The index refers to the key text of the row it is about to drop.
        m_index.erase(found);
        m_index.emplace(stored->key, position);
        // This may destroy the old row, and with it the text key refers to when called from
        // setFacts, so key is not read after this.
        m_rows[position] = std::move(stored);
        return position;
    }
    m_index.emplace(stored->key, m_rows.size());
    m_rows.push_back(std::move(stored));
    return m_rows.size() - 1;
}

void ResultsTable::setFacts(std::size_t position, std::unique_ptr<const DocumentFacts> facts)
{
    // Rows are never changed once stored: the row is stored anew, in place.
    const StoredRow& row = *m_rows[position];
    // The key is present, so store() takes its replacing branch and the position stays. Cells and
    // record are copied; tables sharing the old row go on showing it with its old facts.
    store(row.key, row.cells, row.record, std::move(facts));
}

std::optional<std::size_t> ResultsTable::columnOf(const std::string& label) const
{
    const auto found = std::find(m_labels.begin(), m_labels.end(), label);
    if (found == m_labels.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_labels.begin());
}

std::optional<std::size_t> ResultsTable::rowOf(const std::string& key) const
{
    index();
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

ResultsTable ResultsTable::refreshedFrom(const ResultsTable& source) const
{
    ResultsTable refreshed(m_labels);
    refreshed.m_rows.reserve(m_rows.size());
    for (const std::shared_ptr<const StoredRow>& row : m_rows) {
        const std::optional<std::size_t> position = source.rowOf(row->key);
        // Cells come from source but labels from this table, so both need the same columns in the
        // same order.
        refreshed.m_rows.push_back(position ? source.m_rows[*position] : row);
    }
    return refreshed;
}

ResultsTable ResultsTable::select(std::size_t column, const CellTest& test) const
{
    Selection selection;
    selection.criteria = { { column, test } };
    return select(selection);
}

ResultsTable ResultsTable::select(const Selection& selection) const
{
    constexpr std::size_t kRowsPerCall = 4096;
    const std::vector<Criterion>& criteria = selection.criteria;
    std::vector<std::size_t>* failures = selection.failures;
    // One counter per criterion and a last one for row_test: two criteria make three counters.
    if (failures != nullptr)
        failures->assign(criteria.size() + 1, 0);
    ResultsTable chosen(m_labels);
    for (std::size_t position = 0; position < m_rows.size(); ++position) {
        // Asked at positions 0, 4096, 8192 and so on. After a false, the result and the failure
        // counts cover only the rows before that position.
        if (selection.keep_going && position % kRowsPerCall == 0 && !selection.keep_going(position))
            break;
        const std::shared_ptr<const StoredRow>& row = m_rows[position];
        bool passes = true;
        // Without counting, the first failed test settles the row. With it, the rest still run: a
        // row failing the first of two criteria and row_test adds one to counters 0 and 2.
        for (std::size_t index = 0; index < criteria.size() && (passes || failures); ++index) {
            if (!criteria[index].test(row->cells[criteria[index].column])) {
                passes = false;
                if (failures != nullptr)
                    ++(*failures)[index];
            }
        }
        if ((passes || failures) && selection.row_test && !selection.row_test(position)) {
            passes = false;
            if (failures != nullptr)
                ++failures->back();
        }
        if (passes)
            chosen.m_rows.push_back(row);
    }
    return chosen;
}

// Only text cells can contain text: a number or an empty cell fails every
// needle, the empty one included. The filters apply this test to text columns
// only, where the empty needle keeps every row.
CellTest containsText(std::string needle)
{
    // Matches the exact bytes, so upper and lower case differ.
    return [needle = std::move(needle)](const Cell& cell) {
        const auto* text = std::get_if<std::string>(&cell);
        return text != nullptr && text->find(needle) != std::string::npos;
    };
}

// Keeps cells whose whole text equals one of the given ones; an empty list keeps no row.
CellTest isOneOf(std::vector<std::string> texts)
{
    return [texts = std::move(texts)](const Cell& cell) {
        const auto* text = std::get_if<std::string>(&cell);
        return text != nullptr && std::find(texts.begin(), texts.end(), *text) != texts.end();
    };
}

// Both ends count: 8 to 16 keeps 8 and 16 but not 17. Texts and empty cells fail, and so does
// every number when minimum exceeds maximum.
CellTest inRange(std::int64_t minimum, std::int64_t maximum)
{
    return [minimum, maximum](const Cell& cell) {
        const auto* number = std::get_if<std::int64_t>(&cell);
        return number != nullptr && minimum <= *number && *number <= maximum;
    };
}

} // namespace stratavue
