#pragma once

#include "analysis/results_table.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <vector>

// Shows one results table in the results view. It never changes the table:
// another table is shown by setting a new model on the view. Rows show in the
// table's own order (the walk order) until they are sorted.
class ResultsDisplayAbstractTable final : public QAbstractTableModel {
    Q_OBJECT

public:
    // A row's full path as the file system spells it (QByteArray), for any column.
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit ResultsDisplayAbstractTable(std::shared_ptr<const stratavue::ResultsTable> data);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan role_data_span) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Numbers as numbers, texts in the collation of the user's locale, cells
    // without value first; equal cells keep their walk order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Back to the table's own order.
    void sortByWalkOrder();

    const stratavue::ResultsTable& table() const { return *m_data; }
    // The position in table() of the row shown at row.
    std::size_t tableRow(int row) const
    {
        return m_order.empty() ? static_cast<std::size_t>(row)
                               : m_order[static_cast<std::size_t>(row)];
    }

private:
    void reorder(std::vector<std::uint32_t> order);

    std::shared_ptr<const stratavue::ResultsTable> m_data;
    // Shown row to table row; empty while rows show in walk order, so an
    // unsorted view costs nothing.
    std::vector<std::uint32_t> m_order;
};
