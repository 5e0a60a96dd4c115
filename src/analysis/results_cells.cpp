/*
 * Turns table cells and document facts into the texts a view shows, and works out the order of
 * rows sorted by one column. The locale and the translated words are fixed when a CellTexts is
 * built, so later calls do not go back to the translator. Sorting has two stages: each row is
 * first given a comparable value or collation key, then a list of row positions is sorted over
 * those, leaving the table untouched. Both stages poll the same stop test, and a stopped run gives
 * nothing rather than a partial order.
 */
#include "analysis/results_cells.h"

#include "analysis/problem_finder.h"
#include "analysis/record_writers.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <numeric>
#include <type_traits>

using stratavue::Cell;
using stratavue::OptionalColumn;

QLocale CellTexts::collationLocale()
{
    const QLocale system;
    if (system.language() != QLocale::C)
        return system;
    // Without a settings object, or with any language code but "ja", the fallback is English.
    const bool japanese
        = setup_settings != nullptr && setup_settings->current_language_code == QLatin1String("ja");
    return QLocale(japanese ? QLocale::Japanese : QLocale::English);
}

CellTexts::CellTexts() : m_locale(collationLocale()), m_yes(translate("Yes")), m_no(translate("No"))
{
    // Kept in the order of allProblems(), because factText looks a text up by the problem's
    // position in that list.
    for (const stratavue::psd::Problem problem : stratavue::psd::allProblems())
        m_problems << translate(stratavue::problemText(problem));
}

// Columns are numbered through, the table's own first: with 5 own columns, column 6 is
// optional[1]. The caller must keep column below the sum of both counts, as neither lookup checks
// it.
QString CellTexts::text(const stratavue::ResultsTable& table, std::size_t row, std::size_t column,
    const std::vector<OptionalColumn>& optional) const
{
    if (column >= table.columnCount()) {
        const OptionalColumn shown = optional[column - table.columnCount()];
        const stratavue::DocumentFacts* facts = table.facts(row);
        QString text = facts == nullptr ? QString() : factText(*facts, shown);
        if (shown != OptionalColumn::Problems || m_findings == nullptr)
            return text;
        // Broken rules are looked up by the row's key, not its position, so filtering rows into
        // another table does not part them from their rules.
        if (const std::vector<std::uint16_t>* rules = m_findings->brokenBy(table.key(row))) {
            QStringList texts;
            // An empty text is left out, or the joined list would begin with a comma.
            if (!text.isEmpty())
                texts << text;
            for (const std::uint16_t rule : *rules)
                texts << m_findings->rule_texts.value(rule);
            text = texts.join(QStringLiteral(", "));
        }
        return text;
    }
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // Each alternative of Cell gets its own branch; the last one is the empty cell.
            if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(value);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QString::number(value);
            else
                return QString();
        },
        table.cell(row, column));
}

// A fact the document does not record gives an empty text, which sortCell turns into a cell
// without value for the columns it sorts by text.
QString CellTexts::factText(const stratavue::DocumentFacts& facts, OptionalColumn column) const
{
    switch (column) {
    case OptionalColumn::Depth:
        return QString::number(facts.depth);
    case OptionalColumn::Resolution:
        return facts.has_resolution
            ? QString::fromStdString(stratavue::hundredthsText(facts.resolution))
            : QString();
    case OptionalColumn::Profile:
        return facts.profile ? QString::fromStdString(*facts.profile) : QString();
    case OptionalColumn::Composite:
        return facts.composite ? (*facts.composite ? m_yes : m_no) : QString();
    case OptionalColumn::Size:
        // With one decimal, different sizes can read alike: 1500 and 1530 bytes both show as 1.5
        // KiB in an English locale. sortCell uses the byte count, which still tells them apart.
        return m_locale.formattedDataSize(static_cast<qint64>(facts.file_size), 1);
    case OptionalColumn::Modified:
        return facts.has_modified
            ? m_locale.toString(
                QDateTime::fromSecsSinceEpoch(facts.modified).toLocalTime(), QLocale::ShortFormat)
            : QString();
    case OptionalColumn::Layers:
        return QString::number(facts.layer_count);
    case OptionalColumn::Problems: {
        QStringList texts;
        const std::vector<stratavue::psd::Problem>& problems = stratavue::psd::allProblems();
        for (std::size_t index = 0; index < problems.size(); ++index) {
            // The problems are bits of one number; the index that finds a set bit also finds its
            // translated text.
            if ((facts.problems & static_cast<std::uint8_t>(problems[index])) != 0)
                texts << m_problems.at(static_cast<qsizetype>(index));
        }
        return texts.join(QStringLiteral(", "));
    }
    case OptionalColumn::Preview:
        break;
    }
    return QString();
}

CellTexts CellTexts::withFindingsCopied() const
{
    // This copies only the pointer, so both objects would go on reading the same Findings; the
    // next step gives the copy its own. Nothing may be changing the findings while they are being
    // copied.
    CellTexts copy = *this;
    if (m_findings != nullptr)
        copy.m_findings = std::make_shared<const Findings>(*m_findings);
    return copy;
}

// Numbers stay numbers, so a depth of 8 comes before 16; compared as texts, "16" would come first.
Cell CellTexts::sortCell(const stratavue::DocumentFacts& facts, OptionalColumn column) const
{
    switch (column) {
    case OptionalColumn::Depth:
        return Cell(std::int64_t { facts.depth });
    case OptionalColumn::Resolution:
        return facts.has_resolution ? Cell(std::int64_t { facts.resolution }) : Cell();
    case OptionalColumn::Composite:
        // No counts as 0 and Yes as 1, so the order does not depend on how the two words are
        // translated.
        return facts.composite ? Cell(std::int64_t { *facts.composite ? 1 : 0 }) : Cell();
    case OptionalColumn::Size:
        return Cell(static_cast<std::int64_t>(facts.file_size));
    case OptionalColumn::Modified:
        return facts.has_modified ? Cell(facts.modified) : Cell();
    case OptionalColumn::Layers:
        return Cell(std::int64_t { facts.layer_count });
    case OptionalColumn::Preview:
        return Cell();
    case OptionalColumn::Profile:
    case OptionalColumn::Problems:
        break;
    }
    const QString text = factText(facts, column);
    return text.isEmpty() ? Cell() : Cell(text.toStdString());
}

namespace {

// Thrown out of a sort that was asked to stop.
struct SortStopped { };

// What the rows of a table are sorted by: the cells of one column, and
// collation keys for those that hold texts, made once per row rather than
// collated afresh in every comparison.
struct SortKeys {
    const stratavue::ResultsTable* table = nullptr;
    std::size_t column = 0;
    std::vector<Cell> fact_cells; // for an optional column: the value of each row's facts
    std::vector<std::optional<QCollatorSortKey>> text_keys;

    const Cell& cell(std::size_t row) const
    {
        // fact_cells is empty for one of the table's own columns and otherwise has an entry per
        // row. It is also empty for a table without rows, but then no row is asked for.
        return fact_cells.empty() ? table->cell(row, column) : fact_cells[row];
    }
};

// None when stopped on the way.
std::optional<SortKeys> sortKeys(const stratavue::ResultsTable& table,
    const std::vector<OptionalColumn>& optional, std::size_t column, const CellTexts& texts,
    const std::function<bool()>& stopped, std::atomic<std::size_t>* done)
{
    SortKeys keys;
    keys.table = &table;
    keys.column = column;
    const std::size_t rows = table.rowCount();
    if (column >= table.columnCount()) {
        const OptionalColumn shown = optional[column - table.columnCount()];
        keys.fact_cells.resize(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            // A row without facts keeps its default Cell, which sorts as having no value.
            if (const stratavue::DocumentFacts* facts = table.facts(row))
                keys.fact_cells[row] = texts.sortCell(*facts, shown);
        }
    }
    const QCollator collator(texts.locale());
    keys.text_keys.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        // done is written at rows 0, 1024, 2048 and so on, after the stop test, so a stopped run
        // leaves it at the last count written.
        if (row % 1024 == 0) {
            if (stopped())
                return std::nullopt;
            if (done != nullptr)
                *done = row;
        }
        if (const auto* text = std::get_if<std::string>(&keys.cell(row)))
            keys.text_keys[row] = collator.sortKey(QString::fromStdString(*text));
    }
    return keys;
}

} // namespace

std::optional<std::vector<std::uint32_t>> sortedOrder(const stratavue::ResultsTable& table,
    const std::vector<OptionalColumn>& optional, int column, Qt::SortOrder order,
    const CellTexts& texts, const std::atomic<bool>* stop, std::atomic<std::size_t>* done)
{
    if (column < 0 || static_cast<std::size_t>(column) >= table.columnCount() + optional.size())
        return std::nullopt;
    // A relaxed load is enough: the flag guards no other data, and seeing it late only delays the
    // stop.
    const std::function<bool()> stopped
        = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    const std::optional<SortKeys> keys
        = sortKeys(table, optional, static_cast<std::size_t>(column), texts, stopped, done);
    if (!keys)
        return std::nullopt;
    // Cells without value, then numbers, then texts: a column holds one kind
    // of value besides empty cells, so this only places the empty ones first.
    std::size_t comparisons = 0;
    auto ascending = [&](std::uint32_t left, std::uint32_t right) {
        // The counter is captured by reference, so copies of the comparator made inside the sort
        // share it. Throwing is the way out of std::stable_sort, which has no means of being
        // cancelled.
        if (++comparisons % 4096 == 0 && stopped())
            throw SortStopped();
        const Cell& a = keys->cell(left);
        const Cell& b = keys->cell(right);
        if (a.index() != b.index())
            return a.index() < b.index();
        // Both cells hold the same alternative from here on, so std::get on b cannot throw, and a
        // key for left means there is one for right.
        if (const auto* number = std::get_if<std::int64_t>(&a))
            return *number < std::get<std::int64_t>(b);
        if (keys->text_keys[left])
            return keys->text_keys[left]->compare(*keys->text_keys[right]) < 0;
        // Two empty cells are equal; answering true would break the strict ordering
        // std::stable_sort requires.
        return false;
    };

    std::vector<std::uint32_t> sorted(table.rowCount());
    // Starting from the table's own order is what lets equal cells keep it.
    std::iota(sorted.begin(), sorted.end(), 0U);
    try {
        // Descending swaps the arguments instead of reversing the result, which would reverse
        // equal cells too. For the values 5, 3, 5 in rows 0 to 2 it gives 0, 2, 1; reversing the
        // ascending 1, 0, 2 would give 2, 0, 1. Cells without value come last in this direction.
        if (order == Qt::AscendingOrder)
            std::stable_sort(sorted.begin(), sorted.end(), ascending);
        else
            std::stable_sort(sorted.begin(), sorted.end(),
                [&](std::uint32_t left, std::uint32_t right) { return ascending(right, left); });
    } catch (const SortStopped&) {
        return std::nullopt;
    }
    // The full count is written only after the sort, so having made every key does not yet read as
    // finished.
    if (done != nullptr)
        *done = table.rowCount();
    return sorted;
}
