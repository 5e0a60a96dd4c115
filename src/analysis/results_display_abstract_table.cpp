/*
 * Presents a shared, unchanging results table to Qt's views, with optional columns appended to the
 * table's own. Requests arrive with shown rows, are mapped to table rows through the current
 * order, and are answered from the table or from the cell texts. Sorting only replaces that
 * mapping and moves the persistent indexes along with it. When the model goes, its hold on the
 * table is handed to another thread, so that freeing many rows does not stall the caller.
 */
#include "analysis/results_display_abstract_table.h"

#include "analysis/item_roles.h"
#include "analysis/release_aside.h"
#include "analysis/survey_record.h"
#include "app/translator.h"

#include <algorithm>
#include <optional>

namespace {

// The only roles a results cell has a value for.
bool hasRole(int role)
{
    // data() and multiData() both ask here first, so a role newly answered in data() must be added
    // here as well.
    return role == Qt::DisplayRole || role == Qt::TextAlignmentRole || role == kPathRole;
}

} // namespace

ResultsDisplayAbstractTable::ResultsDisplayAbstractTable(
    std::shared_ptr<const stratavue::ResultsTable> data,
    std::vector<stratavue::OptionalColumn> optional, std::shared_ptr<const Findings> findings)
    : QAbstractTableModel(nullptr), m_data(std::move(data)), m_optional(std::move(optional))
{
    m_texts.setFindings(std::move(findings));
    // Reads the member, because the parameter has already been moved from.
    for (const stratavue::OptionalColumn column : m_optional)
        m_optional_labels << translate(stratavue::optionalColumnLabel(column));
}

std::optional<stratavue::OptionalColumn> ResultsDisplayAbstractTable::optionalColumnAt(
    int column) const
{
    const int first = static_cast<int>(m_data->columnCount());
    if (column < first || column >= first + static_cast<int>(m_optional.size()))
        return std::nullopt;
    return m_optional[static_cast<std::size_t>(column - first)];
}

ResultsDisplayAbstractTable::~ResultsDisplayAbstractTable()
{
    // This leaves m_data null, so nothing that runs later in destruction may ask for the table. If
    // the table has other owners, the other thread merely drops this reference.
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
    // The key is passed on as its exact bytes, without conversion to QString.
    if (role == kPathRole && index.isValid())
        return QByteArray::fromStdString(m_data->key(tableRow(index.row())));
    // A path request with an invalid index also ends up here and gets no value.
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const std::size_t row = tableRow(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    // A cell without value has no text either, not an empty one.
    if (column < m_data->columnCount()
            ? std::holds_alternative<std::monostate>(m_data->cell(row, column))
            : m_data->facts(row) == nullptr)
        return QVariant();
    return m_texts.text(*m_data, row, column, m_optional);
}

// Views ask for seven roles of every cell they size or paint, most of which a
// results cell has no value for; those are answered without a call each.
void ResultsDisplayAbstractTable::multiData(
    const QModelIndex& index, QModelRoleDataSpan role_data_span) const
{
    for (QModelRoleData& role_data : role_data_span) {
        // Roles without a value are cleared rather than skipped, as the caller's span may still
        // hold another cell's data.
        if (hasRole(role_data.role()))
            role_data.setData(data(index, role_data.role()));
        else
            role_data.clearData();
    }
}

QVariant ResultsDisplayAbstractTable::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::ToolTipRole && section == stratavue::kHiddenColumn) {
        return translate("Yes when a layer or group at the top level is hidden. A hidden layer "
                         "inside a group counts among the problems, as hidden layers at any "
                         "depth.");
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    // Labels of optional columns were translated at construction; the table's own are shown as it
    // holds them.
    if (static_cast<size_t>(section) >= m_data->columnCount())
        return m_optional_labels.at(section - static_cast<int>(m_data->columnCount()));
    return QString::fromStdString(m_data->label(static_cast<size_t>(section)));
}

void ResultsDisplayAbstractTable::sort(int column, Qt::SortOrder order)
{
    // No stop flag is passed, so this runs to the end on the calling thread. A column outside the
    // model, such as -1, gives no order and leaves the rows as they are.
    if (std::optional<Order> sorted = sortedOrder(*m_data, m_optional, column, order, m_texts))
        showInOrder(std::move(*sorted));
}

void ResultsDisplayAbstractTable::sortByWalkOrder()
{
    // Rows already in walk order need no layout signals, which would make views lay out again for
    // nothing.
    if (!m_order.empty())
        showInOrder({});
}

// A non-empty order must hold each table row exactly once, since its entries are used as positions
// without a check.
void ResultsDisplayAbstractTable::showInOrder(Order order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their documents.
    std::vector<int> shown_at(m_data->rowCount());
    // Inverts the order, giving the shown row for each table row: order 2, 0, 1 makes shown_at 1,
    // 2, 0. An index on table row 0 thus moves to shown row 1.
    for (std::size_t row = 0; row < shown_at.size(); ++row)
        shown_at[order.empty() ? row : order[row]] = static_cast<int>(row);
    // Read only after the signal above, since its receivers may create persistent indexes in
    // response.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(shown_at[tableRow(index.row())], index.column());
    // Replaced only now, because tableRow in the loop above still needs the old order to tell
    // which document each index meant.
    m_order = std::move(order);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
