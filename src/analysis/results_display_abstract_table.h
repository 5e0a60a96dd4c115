#pragma once

#include "analysis/results_table.h"

#include <QAbstractTableModel>

#include <memory>

// Shows one results table in the results view. It never changes the table:
// another table is shown by setting a new model on the view.
class ResultsDisplayAbstractTable final : public QAbstractTableModel {
    Q_OBJECT

public:
    // A row's full path as the file system spells it (QByteArray), for any column.
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit ResultsDisplayAbstractTable(std::shared_ptr<const stratavue::ResultsTable> data);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const stratavue::ResultsTable& table() const { return *m_data; }

private:
    std::shared_ptr<const stratavue::ResultsTable> m_data;
};
