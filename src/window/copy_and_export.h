#pragma once

class QTableView;

// Takes rows of the results view out of the program: to the clipboard as text
// a spreadsheet pastes, or into a CSV or JSON file. The rows are read from the
// results table on a worker, behind the progress dialog, never from the model.

// The paths of the selected rows, one per line.
void copyPaths(const QTableView* view);
// The selected rows with their column titles, as tab-separated lines.
void copyRows(const QTableView* view);
// Every row shown, in the order shown, into a file the user chooses.
void exportShownRows(const QTableView* view);
