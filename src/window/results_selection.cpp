#include "window/results_selection.h"

#include "analysis/results_display_abstract_table.h"
#include "window/survey_progress.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

ResultsDisplayAbstractTable* shownModel(const QTableView* view)
{
    return qobject_cast<ResultsDisplayAbstractTable*>(view->model());
}

QString documentPath(const QTableView* view, int row)
{
    const ResultsDisplayAbstractTable* shown = shownModel(view);
    if (shown == nullptr || row < 0 || row >= shown->rowCount())
        return QString();
    return QString::fromStdString(shown->table().key(shown->tableRow(row)));
}

QList<int> selectedRows(const QTableView* view)
{
    // Rows are selected whole, so the ranges of the selection give them
    // without an index per cell.
    QList<int> rows;
    const QItemSelectionModel* selection = view->selectionModel();
    const QAbstractItemModel* shown = view->model();
    if (selection == nullptr || shown == nullptr)
        return rows;
    const int last_column = shown->columnCount() - 1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.left() == 0 && range.right() == last_column) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows << row;
        }
    }
    if (!std::is_sorted(rows.begin(), rows.end())) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return rows;
}

void selectAllRows(QTableView* view)
{
    const QAbstractItemModel* shown = view->model();
    QItemSelectionModel* selection = view->selectionModel();
    if (shown == nullptr || selection == nullptr || shown->rowCount() == 0)
        return;
    // A change of selection tells the accessibility layer of the first cell it
    // adds, which Qt finds by listing every cell of the change: a large table
    // is selected a slice of rows at a time.
    constexpr int kRowsPerSlice = 20000;
    const int rows = shown->rowCount();
    const int last_column = shown->columnCount() - 1;
    const QItemSelection before = selection->selection();
    SurveyProgress progress;
    for (int first = 0; first < rows && !progress.stopped(); first += kRowsPerSlice) {
        const int last = std::min(rows, first + kRowsPerSlice) - 1;
        selection->select(QItemSelection(shown->index(first, 0), shown->index(last, last_column)),
            first == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
        progress.working(N_("Selecting rows"), N_("Rows selected: %1 of %2"),
            static_cast<std::size_t>(last) + 1, static_cast<std::size_t>(rows));
    }
    if (progress.stopped())
        selection->select(before, QItemSelectionModel::ClearAndSelect);
}
