#include "analysis/results_display_abstract_table.h"

#include "analysis/release_aside.h"
#include "app/instances.h"
#include "app/setup_settings.h"

#include <QCollator>
#include <QCollatorSortKey>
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
    return role == Qt::DisplayRole || role == Qt::TextAlignmentRole
        || role == ResultsDisplayAbstractTable::kPathRole;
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
    std::shared_ptr<const stratavue::ResultsTable> data)
    : QAbstractTableModel(nullptr), m_data(std::move(data))
{
}

ResultsDisplayAbstractTable::~ResultsDisplayAbstractTable()
{
    releaseAside(std::move(m_data));
}

int ResultsDisplayAbstractTable::rowCount(const QModelIndex&) const
{
    return static_cast<int>(m_data->rowCount());
}

int ResultsDisplayAbstractTable::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_data->columnCount());
}

QVariant ResultsDisplayAbstractTable::data(const QModelIndex& index, int role) const
{
    if (!hasRole(role))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    if (role == kPathRole && index.isValid())
        return QByteArray::fromStdString(m_data->key(tableRow(index.row())));
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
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
        || static_cast<size_t>(section) >= m_data->columnCount())
        return QVariant();
    return QString::fromStdString(m_data->label(static_cast<size_t>(section)));
}

void ResultsDisplayAbstractTable::sort(int column, Qt::SortOrder order)
{
    if (std::optional<Order> sorted = sortedOrder(*m_data, column, order, collationLocale()))
        showInOrder(std::move(*sorted));
}

namespace {

// Thrown out of a sort that was asked to stop.
struct SortStopped { };

} // namespace

std::optional<ResultsDisplayAbstractTable::Order> ResultsDisplayAbstractTable::sortedOrder(
    const stratavue::ResultsTable& table, int column, Qt::SortOrder order, const QLocale& locale,
    const std::atomic<bool>* stop, std::atomic<std::size_t>* done)
{
    if (column < 0 || static_cast<std::size_t>(column) >= table.columnCount())
        return std::nullopt;
    const auto column_index = static_cast<std::size_t>(column);
    const std::size_t rows = table.rowCount();
    auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };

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
        if (const auto* text = std::get_if<std::string>(&table.cell(row, column_index)))
            text_keys[row] = collator.sortKey(QString::fromStdString(*text));
    }
    // Cells without value, then numbers, then texts: a column holds one kind
    // of value besides empty cells, so this only places the empty ones first.
    std::size_t comparisons = 0;
    auto ascending = [&](std::uint32_t left, std::uint32_t right) {
        if (++comparisons % 4096 == 0 && stopped())
            throw SortStopped();
        const Cell& a = table.cell(left, column_index);
        const Cell& b = table.cell(right, column_index);
        if (a.index() != b.index())
            return a.index() < b.index();
        if (const auto* number = std::get_if<std::int64_t>(&a))
            return *number < std::get<std::int64_t>(b);
        if (text_keys[left])
            return text_keys[left]->compare(*text_keys[right]) < 0;
        return false;
    };

    Order sorted(rows);
    std::iota(sorted.begin(), sorted.end(), 0U);
    try {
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

void ResultsDisplayAbstractTable::showInOrder(Order order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their documents.
    std::vector<int> shown_at(m_data->rowCount());
    for (std::size_t row = 0; row < shown_at.size(); ++row)
        shown_at[order.empty() ? row : order[row]] = static_cast<int>(row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(shown_at[tableRow(index.row())], index.column());
    m_order = std::move(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
