#pragma once

#include "analysis/results_cells.h"
#include "analysis/results_table.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Shows one results table in the results view. It never changes the table:
// another table is shown by setting a new model on the view. Rows show in the
// table's own order (the walk order) until they are sorted.
class ResultsDisplayAbstractTable final : public QAbstractTableModel {
    Q_OBJECT

public:
    // optional: the optional columns shown after the table's own, in order;
    // their labels are taken in the language in force now.
    // findings, when given, add the rules each row breaks to its Problems column.
    explicit ResultsDisplayAbstractTable(std::shared_ptr<const stratavue::ResultsTable> data,
        std::vector<stratavue::OptionalColumn> optional = {},
        std::shared_ptr<const Findings> findings = nullptr);
    ~ResultsDisplayAbstractTable() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan role_data_span) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // As sortedOrder gives it.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Back to the table's own order.
    void sortByWalkOrder();

    // Shown row to table row (from sortedOrder); empty: the table's own order.
    using Order = std::vector<std::uint32_t>;
    void showInOrder(Order order);
    const Order& order() const { return m_order; }

    const stratavue::ResultsTable& table() const { return *m_data; }
    const std::shared_ptr<const stratavue::ResultsTable>& sharedTable() const { return m_data; }
    const std::vector<stratavue::OptionalColumn>& optionalColumns() const { return m_optional; }
    // The texts the cells show, in the language the model was made in.
    const CellTexts& cellTexts() const { return m_texts; }
    // The optional column shown at column, or none for one of the table's own.
    std::optional<stratavue::OptionalColumn> optionalColumnAt(int column) const;
    bool inWalkOrder() const { return m_order.empty(); }
    // The position in table() of the row shown at row.
    std::size_t tableRow(int row) const
    {
        return m_order.empty() ? static_cast<std::size_t>(row)
                               : m_order[static_cast<std::size_t>(row)];
    }

private:
    std::shared_ptr<const stratavue::ResultsTable> m_data;
    std::vector<stratavue::OptionalColumn> m_optional;
    QStringList m_optional_labels;
    CellTexts m_texts;
    // Shown row to table row; empty while rows show in walk order, so an
    // unsorted view costs nothing.
    std::vector<std::uint32_t> m_order;
};
