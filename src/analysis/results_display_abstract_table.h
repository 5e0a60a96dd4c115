#pragma once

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
    // A row's full path as the file system spells it (QByteArray), for any column.
    static constexpr int kPathRole = Qt::UserRole + 1;

    // optional: the optional columns shown after the table's own, in order;
    // their labels are taken in the language in force now.
    explicit ResultsDisplayAbstractTable(std::shared_ptr<const stratavue::ResultsTable> data,
        std::vector<stratavue::OptionalColumn> optional = {});
    ~ResultsDisplayAbstractTable() override;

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

    // The order sort() shows the rows of table in, by their positions in the
    // table; it may be worked out on any thread. stop, when given, is looked at
    // now and then: once it is set the work ends early and gives no order.
    // done counts the rows whose keys are made.
    using Order = std::vector<std::uint32_t>;
    static std::optional<Order> sortedOrder(const stratavue::ResultsTable& table,
        const std::vector<stratavue::OptionalColumn>& optional, int column, Qt::SortOrder order,
        const QLocale& locale, const std::atomic<bool>* stop = nullptr,
        std::atomic<std::size_t>* done = nullptr);
    // Shows the rows in order (from sortedOrder; empty: the table's own order).
    void showInOrder(Order order);
    // The locale texts are collated in.
    static QLocale collationLocale();

    const stratavue::ResultsTable& table() const { return *m_data; }
    const std::shared_ptr<const stratavue::ResultsTable>& sharedTable() const { return m_data; }
    const std::vector<stratavue::OptionalColumn>& optionalColumns() const { return m_optional; }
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
    // Shown row to table row; empty while rows show in walk order, so an
    // unsorted view costs nothing.
    std::vector<std::uint32_t> m_order;
};
