#pragma once

#include <QList>
#include <QString>

class QTableView;
class ResultsDisplayAbstractTable;

// What the results view shows and which of its rows are chosen, as the
// actions on rows need to know it.

// The model the view shows, or none before the first survey.
ResultsDisplayAbstractTable* shownModel(const QTableView* view);
// The full path of the document shown at row, as the scan built it; empty
// when there is no such row.
QString documentPath(const QTableView* view, int row);
// The selected rows, in the order shown.
QList<int> selectedRows(const QTableView* view);
// Every row, as Select All does; the user may stop it on a large table, which
// leaves the selection as it was.
void selectAllRows(QTableView* view);
