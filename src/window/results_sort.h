#pragma once

#include "analysis/document_facts.h"

#include <QObject>

#include <vector>

class QTableView;
class RowSizer;

// Sorts the rows of the results view by the column whose title is clicked.
// Each click on a title goes one step further: ascending, descending, and back
// to the walk order. The order is worked out on a worker, behind the progress
// dialog; a stopped sort leaves the rows as they were.
class ResultsSort final : public QObject {
    Q_OBJECT

public:
    // sizer keeps the rows' heights as they move.
    ResultsSort(QTableView* view, RowSizer* sizer);

    // The view has a new model: it shows in the order last chosen, or in walk
    // order when that sort is stopped.
    void modelShown();
    // The model shown is about to be replaced by one with these optional
    // columns: a sort by a column that goes back to the walk order.
    void columnsChosen(const std::vector<stratavue::OptionalColumn>& columns);

private:
    void headerClicked(int section);
    // Shows the rows in the order chosen last; false when the user stopped the
    // sorting, which leaves the rows as they were.
    bool apply();
    void showIndicator();

    QTableView* m_view;
    RowSizer* m_sizer;
    int m_column = -1; // -1: walk order
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
