#pragma once

#include "analysis/document_facts.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class DetailsWindow;
class QAbstractItemView;
class QPoint;
class QTableView;
class ResultsPictures;
class ResultsSort;
class RowSizer;

namespace stratavue {
class ResultsTable;
}

// How the user reaches what can be done with the rows of the results view
// besides reading them: the rows' menu and the column titles' menu, the keys,
// and a double click. The actions themselves live with their kind: selection,
// copy and export, open and reveal, sorting, the Details window.
class ResultsViewActions final : public QObject {
    Q_OBJECT

public:
    // sizer keeps the rows' heights as a sort moves them.
    ResultsViewActions(QTableView* view, RowSizer* sizer);
    ~ResultsViewActions() override;

    // The view has a new model: it shows in the order last chosen by the
    // titles, and the Details window follows its rows.
    void modelShown();

    // Shows or hides an optional column, as its entry in the titles' menu does,
    // and remembers the choice.
    void setOptionalColumnShown(stratavue::OptionalColumn column, bool shown);

    // The Details window, showing the document at row, or at the current row when -1.
    void showDetails(int row = -1);
    void exportShownRows();
    // The selected rows, in the order shown.
    QList<int> selectedRows() const;
    // The Preview column and the grid that can show in the table's place.
    ResultsPictures* pictures() const { return m_pictures; }

signals:
    // The user chose other optional columns: table, the table shown, is to be
    // shown again with the columns now chosen.
    void columnsChosen(std::shared_ptr<const stratavue::ResultsTable> table);
    // The user asked for an empty list, to start afresh.
    void clearChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // At position in the viewport of shown_in, the table or the grid.
    void showContextMenu(QAbstractItemView* shown_in, const QPoint& position);
    void showHeaderMenu(const QPoint& position);

    QTableView* m_view;
    ResultsSort* m_sort; // owned by the view
    ResultsPictures* m_pictures; // owned by this object
    QPointer<DetailsWindow> m_details; // made when first asked for
};
