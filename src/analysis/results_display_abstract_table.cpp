/*
 * Presents one shared results table to Qt's views, the table's own columns first and then the
 * optional ones, whose texts are worked out from each row's facts. Shown rows are turned into
 * table rows by tableRow(), which reads the permutation m_order, so sorting moves no row. sort()
 * gets a new permutation from sortedOrder(), which is static and touches no model, and passes it
 * to showInOrder(), which swaps it in and carries persistent indexes along. On destruction the
 * table is handed to releaseAside().
 */
#include "analysis/results_display_abstract_table.h"

#include "analysis/record_writers.h"
#include "analysis/release_aside.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <type_traits>

using stratavue::Cell;

namespace {

// The only roles a results cell has a value for.
bool hasRole(int role)
{
    // Both data() and multiData() go by this list: a role that data() answers but this test lacks
    // would come back empty from either.
    return role == Qt::DisplayRole || role == Qt::TextAlignmentRole
        || role == ResultsDisplayAbstractTable::kPathRole;
}

// What an optional column shows of a row's facts, in the language in force.
QString factText(const stratavue::DocumentFacts& facts, stratavue::OptionalColumn column)
{
    using stratavue::OptionalColumn;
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
        return facts.composite ? translate(*facts.composite ? "Yes" : "No") : QString();
    case OptionalColumn::Size:
        return ResultsDisplayAbstractTable::collationLocale().formattedDataSize(
            static_cast<qint64>(facts.file_size), 1);
    case OptionalColumn::Modified:
        return facts.has_modified
            ? ResultsDisplayAbstractTable::collationLocale().toString(
                QDateTime::fromSecsSinceEpoch(facts.modified).toLocalTime(), QLocale::ShortFormat)
            : QString();
    case OptionalColumn::Layers:
        return QString::number(facts.layer_count);
    case OptionalColumn::Problems: {
        QStringList texts;
        // problems is a bit mask: each set bit adds its text, in the order of allProblems(), and a
        // mask of 0 gives an empty text.
        for (const stratavue::psd::Problem problem : stratavue::psd::allProblems()) {
            if ((facts.problems & static_cast<std::uint8_t>(problem)) != 0)
                texts << translate(stratavue::problemText(problem));
        }
        return texts.join(QStringLiteral(", "));
    }
    }
    return QString();
}

// What an optional column sorts a row by: numbers by value, the rest by the
// text shown; a value the document does not record comes first.
Cell factSortCell(const stratavue::DocumentFacts& facts, stratavue::OptionalColumn column)
{
    using stratavue::OptionalColumn;
    switch (column) {
    case OptionalColumn::Depth:
        return Cell(std::int64_t { facts.depth });
    case OptionalColumn::Resolution:
        return facts.has_resolution ? Cell(std::int64_t { facts.resolution }) : Cell();
    case OptionalColumn::Composite:
        return facts.composite ? Cell(std::int64_t { *facts.composite ? 1 : 0 }) : Cell();
    case OptionalColumn::Size:
        // Sorted by the byte count, since the shown texts would mislead: 1.5 KiB comes before 900
        // bytes as text.
        return Cell(static_cast<std::int64_t>(facts.file_size));
    case OptionalColumn::Modified:
        return facts.has_modified ? Cell(facts.modified) : Cell();
    case OptionalColumn::Layers:
        return Cell(std::int64_t { facts.layer_count });
    case OptionalColumn::Profile:
    case OptionalColumn::Problems:
        break;
    }
    // Profile and Problems sort by what they show. An empty text becomes an empty cell, so a
    // document with no problems stands with those that have no value.
    const QString text = factText(facts, column);
    return text.isEmpty() ? Cell() : Cell(text.toStdString());
}

} // namespace

// The user's own locale; where the system names none (the C locale of a bare
// session), the locale of the language the window speaks.
QLocale ResultsDisplayAbstractTable::collationLocale()
{
    const QLocale system;
    if (system.language() != QLocale::C)
        return system;
    const bool japanese
        = setup_settings != nullptr && setup_settings->current_language_code == QLatin1String("ja");
    return QLocale(japanese ? QLocale::Japanese : QLocale::English);
}

ResultsDisplayAbstractTable::ResultsDisplayAbstractTable(
    std::shared_ptr<const stratavue::ResultsTable> data,
    std::vector<stratavue::OptionalColumn> optional)
    : QAbstractTableModel(nullptr), m_data(std::move(data)), m_optional(std::move(optional))
{
    for (const stratavue::OptionalColumn column : m_optional)
        m_optional_labels << translate(stratavue::optionalColumnLabel(column));
}

std::optional<stratavue::OptionalColumn> ResultsDisplayAbstractTable::optionalColumnAt(
    int column) const
{
    // With 5 columns in the table and 2 optional ones, columns 5 and 6 give entries 0 and 1, while
    // 4, 7 and negative numbers give none.
    const int first = static_cast<int>(m_data->columnCount());
    if (column < first || column >= first + static_cast<int>(m_optional.size()))
        return std::nullopt;
    return m_optional[static_cast<std::size_t>(column - first)];
}

ResultsDisplayAbstractTable::~ResultsDisplayAbstractTable()
{
    // Other owners may still hold the table; then releaseSome() merely drops this reference, and
    // only the last one has its rows freed in slices.
    releaseAside(std::move(m_data));
}

int ResultsDisplayAbstractTable::rowCount(const QModelIndex&) const
{
    return static_cast<int>(m_data->rowCount());
}

int ResultsDisplayAbstractTable::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_data->columnCount() + m_optional.size());
}

QVariant ResultsDisplayAbstractTable::data(const QModelIndex& index, int role) const
{
    if (!hasRole(role))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    // The path goes out as the key's own bytes; decoded into a QString, a name that is not valid
    // UTF-8 could not be turned back.
    if (role == kPathRole && index.isValid())
        return QByteArray::fromStdString(m_data->key(tableRow(index.row())));
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    if (const std::optional<stratavue::OptionalColumn> optional
        = optionalColumnAt(index.column())) {
        const stratavue::DocumentFacts* facts = m_data->facts(tableRow(index.row()));
        return facts == nullptr ? QVariant() : QVariant(factText(*facts, *optional));
    }
    const Cell& cell = m_data->cell(tableRow(index.row()), static_cast<size_t>(index.column()));
    return std::visit(
        [](const auto& value) -> QVariant {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(value);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QString::number(value);
            else
                return QVariant();
        },
        cell);
}

// Views ask for seven roles of every cell they size or paint, most of which a
// results cell has no value for; those are answered without a call each.
void ResultsDisplayAbstractTable::multiData(
    const QModelIndex& index, QModelRoleDataSpan role_data_span) const
{
    // The span may still carry values from another cell, so roles without a value are cleared, not
    // skipped.
    for (QModelRoleData& role_data : role_data_span) {
        if (hasRole(role_data.role()))
            role_data.setData(data(index, role_data.role()));
        else
            role_data.clearData();
    }
}

QVariant ResultsDisplayAbstractTable::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || section >= columnCount())
        return QVariant();
    if (static_cast<size_t>(section) >= m_data->columnCount())
        return m_optional_labels.at(section - static_cast<int>(m_data->columnCount()));
    return QString::fromStdString(m_data->label(static_cast<size_t>(section)));
}

void ResultsDisplayAbstractTable::sort(int column, Qt::SortOrder order)
{
    // No stop flag is passed, so the only way to get no order is a column out of range, such as
    // -1; the rows then stay as they are shown.
    if (std::optional<Order> sorted
        = sortedOrder(*m_data, m_optional, column, order, collationLocale()))
        showInOrder(std::move(*sorted));
}

namespace {

// Thrown out of a sort that was asked to stop.
struct SortStopped { };

} // namespace

// Sorts positions, not rows: cells and collation keys are prepared once per row, then a stable
// sort arranges the positions through them. It reads only its arguments, so the caller must keep
// the table alive and unchanged until it returns. Positions are 32-bit, which bounds the number of
// rows.
std::optional<ResultsDisplayAbstractTable::Order> ResultsDisplayAbstractTable::sortedOrder(
    const stratavue::ResultsTable& table, const std::vector<stratavue::OptionalColumn>& optional,
    int column, Qt::SortOrder order, const QLocale& locale, const std::atomic<bool>* stop,
    std::atomic<std::size_t>* done)
{
    if (column < 0 || static_cast<std::size_t>(column) >= table.columnCount() + optional.size())
        return std::nullopt;
    const auto column_index = static_cast<std::size_t>(column);
    const std::size_t rows = table.rowCount();
    auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };

    // An optional column is sorted by the value of each row's facts, made once.
    std::vector<Cell> fact_cells;
    if (column_index >= table.columnCount()) {
        const stratavue::OptionalColumn shown = optional[column_index - table.columnCount()];
        fact_cells.resize(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            if (const stratavue::DocumentFacts* facts = table.facts(row))
                fact_cells[row] = factSortCell(*facts, shown);
        }
    }
    // Empty fact_cells means one of the table's own columns. With no rows it is empty for an
    // optional column too, but then nothing calls this.
    const auto cellOf = [&](std::size_t row) -> const Cell& {
        return fact_cells.empty() ? table.cell(row, column_index) : fact_cells[row];
    };

    // Texts are compared through collation keys made once per row rather than
    // collated afresh in every comparison.
    const QCollator collator(locale);
    std::vector<std::optional<QCollatorSortKey>> text_keys(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (row % 1024 == 0) {
            if (stopped())
                return std::nullopt;
            if (done != nullptr)
                *done = row;
        }
        if (const auto* text = std::get_if<std::string>(&cellOf(row)))
            text_keys[row] = collator.sortKey(QString::fromStdString(*text));
    }
    // Cells without value, then numbers, then texts: a column holds one kind
    // of value besides empty cells, so this only places the empty ones first.
    std::size_t comparisons = 0;
    auto ascending = [&](std::uint32_t left, std::uint32_t right) {
        // std::stable_sort has no way to be interrupted, so the comparison throws to leave it;
        // looking once in 4096 calls keeps the check cheap.
        if (++comparisons % 4096 == 0 && stopped())
            throw SortStopped();
        const Cell& a = cellOf(left);
        const Cell& b = cellOf(right);
        // The index is the place of the held type in Cell; nothing is 0, so an empty cell is below
        // any text or number.
        if (a.index() != b.index())
            return a.index() < b.index();
        // Both cells hold the same kind from here on, so the get on b cannot throw and a key on
        // the left means one on the right.
        if (const auto* number = std::get_if<std::int64_t>(&a))
            return *number < std::get<std::int64_t>(b);
        if (text_keys[left])
            return text_keys[left]->compare(*text_keys[right]) < 0;
        return false;
    };

    Order sorted(rows);
    std::iota(sorted.begin(), sorted.end(), 0U);
    try {
        // Descending swaps the arguments instead of reversing the result, which keeps equal cells
        // in walk order: for 5, 7, 5 it gives positions 1, 0, 2, where a reversed ascending order
        // would give 1, 2, 0.
        if (order == Qt::AscendingOrder)
            std::stable_sort(sorted.begin(), sorted.end(), ascending);
        else
            std::stable_sort(sorted.begin(), sorted.end(),
                [&](std::uint32_t left, std::uint32_t right) { return ascending(right, left); });
    } catch (const SortStopped&) {
        return std::nullopt;
    }
    if (done != nullptr)
        *done = rows;
    return sorted;
}

void ResultsDisplayAbstractTable::sortByWalkOrder()
{
    if (!m_order.empty())
        showInOrder({});
}

// order must be empty or hold each table row exactly once; with a shorter one, tableRow() would
// look up rows past its end.
void ResultsDisplayAbstractTable::showInOrder(Order order)
{
    // This goes out before the persistent indexes are read, because selection models may make
    // theirs in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their documents.
    std::vector<int> shown_at(m_data->rowCount());
    // Inverts the order, table row to shown row: {2, 0, 1} gives {1, 2, 0}.
    for (std::size_t row = 0; row < shown_at.size(); ++row)
        shown_at[order.empty() ? row : order[row]] = static_cast<int>(row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // tableRow() must still read the old m_order here; replacing it before this loop would send
    // the selection to other documents.
    for (const QModelIndex& index : before)
        after << this->index(shown_at[tableRow(index.row())], index.column());
    m_order = std::move(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
