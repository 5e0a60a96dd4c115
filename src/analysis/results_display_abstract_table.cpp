#include "analysis/results_display_abstract_table.h"

#include <type_traits>

ResultsDisplayAbstractTable::ResultsDisplayAbstractTable(
    std::shared_ptr<const stratavue::ResultsTable> data)
    : QAbstractTableModel(nullptr), m_data(std::move(data))
{
}

int ResultsDisplayAbstractTable::rowCount(const QModelIndex&) const
{
    return int(m_data->rowCount());
}

int ResultsDisplayAbstractTable::columnCount(const QModelIndex&) const
{
    return int(m_data->columnCount());
}

QVariant ResultsDisplayAbstractTable::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == kPathRole && index.isValid())
        return QByteArray::fromStdString(m_data->key(size_t(index.row())));
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const stratavue::Cell& cell = m_data->cell(size_t(index.row()), size_t(index.column()));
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

QVariant ResultsDisplayAbstractTable::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || size_t(section) >= m_data->columnCount())
        return QVariant();
    return QString::fromStdString(m_data->label(size_t(section)));
}
