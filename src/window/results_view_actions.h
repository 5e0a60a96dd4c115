#pragma once

#include "app/view_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class DetailsWindow;
class QModelIndex;
class QPoint;
class QTableView;
class QUrl;
class ResultsDisplayAbstractTable;

// How documents and folders are handed to the system's own programs. Tests put
// a recorder in place so that no other program starts; an empty function
// restores QDesktopServices::openUrl.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
// How a program is started for the user, on Windows Explorer with a document
// selected in its folder. Tests put a recorder in place; an empty function
// restores QProcess::startDetached.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
void setProgramStarter(ProgramStarter starter);

// What a user can do with the rows of the results view besides reading them:
// select several, open a document or its folder, copy rows or paths, export
// the shown rows, and sort by a column with a click on its header.
class ResultsViewActions final : public QObject {
    Q_OBJECT

public:
    explicit ResultsViewActions(QTableView* view);

    // The view has a new model: it shows in the order last chosen by the header.
    void modelShown();

    // The optional columns the user chose to show, remembered across runs.
    const std::vector<stratavue::OptionalColumn>& optionalColumns() const
    {
        return m_view_settings.shownColumns();
    }
    // Shows or hides an optional column, as its entry in the header's menu does.
    void setOptionalColumnShown(stratavue::OptionalColumn column, bool shown);

    void openRow(int row);
    void showRowInFolder(int row);
    // The Details window, showing the document at row, or at the current row when -1.
    void showDetails(int row = -1);
    void copyPaths();
    void copyRows();
    // Every row, as Select All does.
    void selectAllRows();
    void exportShownRows();

    // The full path of the document shown at row, as the scan built it.
    QString path(int row) const;
    // The selected rows, in the order shown.
    QList<int> selectedRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ResultsDisplayAbstractTable* model() const;
    void headerClicked(int section);
    // Shows the rows in the order chosen last; false when the user stopped the
    // sorting, which leaves the rows as they were.
    bool applySort();
    void showContextMenu(const QPoint& position);
    void showHeaderMenu(const QPoint& position);
    // The document at row, or the empty text after telling the user it is gone.
    QString existingDocument(int row, const char* title);

    QTableView* m_view;
    ViewSettings m_view_settings;
    int m_sort_column = -1; // -1: walk order
    Qt::SortOrder m_sort_order = Qt::AscendingOrder;
    QPointer<DetailsWindow> m_details; // made when first asked for
};
