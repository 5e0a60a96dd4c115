/*
 * Ties what the user does in the results, by mouse, key or menu, to the actions on rows. The table
 * and the picture grid get the same handlers, and each action is carried out on the table, whose
 * rows and selection the grid shares. A change of optional columns is stored in the settings,
 * passed to the sort, and then sent out as a signal for the model to be replaced. After that,
 * modelShown() must be called to bring the sort, the pictures and the details window to the new
 * model.
 */
#include "window/results_view_actions.h"

#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "widgets/results_grid.h"
#include "window/check_choice.h"
#include "window/copy_and_export.h"
#include "window/details_window.h"
#include "window/open_and_reveal.h"
#include "window/results_pictures.h"
#include "window/results_selection.h"
#include "window/results_sort.h"
#include "window/warning.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

namespace {

// Used both for the shortcut and for the key written in the context menu, so the two agree.
constexpr QKeyCombination kDetailsKey = Qt::CTRL | Qt::Key_I;

} // namespace

ResultsViewActions::ResultsViewActions(QTableView* view, RowSizer* sizer)
    : m_view(view)
    , m_sort(new ResultsSort(view, sizer))
    , m_pictures(new ResultsPictures(view, this))
{
    // Rows have to be selected whole: the status bar counts only ranges that reach across every
    // column.
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid shows the table's rows and selection: what is done to a row
    // there is done to the table's.
    for (QAbstractItemView* shown_in : { static_cast<QAbstractItemView*>(m_view),
             static_cast<QAbstractItemView*>(m_pictures->grid()) }) {
        connect(shown_in, &QWidget::customContextMenuRequested, this,
            [this, shown_in](const QPoint& position) { showContextMenu(shown_in, position); });
        connect(shown_in, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(m_view, index.row()); });
        // The filter sees the keys before the view does, so copying and selecting all can take the
        // place of the view's own handling.
        shown_in->installEventFilter(this);
        // A shortcut works while its widget shows: each view has its own.
        new QShortcut(kDetailsKey, shown_in, this, [this] { showDetails(); });
        new QShortcut(ResultsPictures::kSwitchKey, shown_in, this,
            [this] { m_pictures->showGrid(!m_pictures->gridShown()); });
    }

    QHeaderView* header = m_view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        header, &QWidget::customContextMenuRequested, this, &ResultsViewActions::showHeaderMenu);
}

ResultsViewActions::~ResultsViewActions() = default;

// The sort comes first, so that the pictures and the details window are told once the order of the
// rows is settled.
void ResultsViewActions::modelShown()
{
    m_sort->modelShown();
    m_pictures->modelShown();
    if (m_details != nullptr)
        m_details->rowsShown();
}

QList<int> ResultsViewActions::selectedRows() const
{
    // The leading colons pick the free function; without them this method would be looked up
    // instead.
    return ::selectedRows(m_view);
}

void ResultsViewActions::exportShownRows()
{
    ::exportShownRows(m_view);
}

void ResultsViewActions::showDetails(int row)
{
    if (m_details == nullptr)
        m_details = new DetailsWindow(m_view, m_view->window());
    m_details->showRow(row);
}

void ResultsViewActions::setOptionalColumnShown(stratavue::OptionalColumn column, bool shown)
{
    QString error;
    // A failed save is only reported. The columns are still brought up to date below from what the
    // settings hold.
    if (!view_settings->setShown(column, shown, &error)) {
        warn(N_("Columns"),
            translate("The choice of columns could not be saved in %1: %2")
                .arg(QDir::toNativeSeparators(ViewSettings::defaultPath()), error));
    }
    const ResultsDisplayAbstractTable* before = shownModel(m_view);
    if (before == nullptr)
        return;
    // Has to come before the signal: the sort finds its column by asking the model still shown,
    // and a replaced model would number its columns differently.
    m_sort->columnsChosen(view_settings->shownColumns());
    emit columnsChosen(before->sharedTable());
}

// Handles copy, select all and Enter for both views. A key handled here returns true and goes no
// further; any other goes on to the view.
bool ResultsViewActions::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_view || watched == m_pictures->grid()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            copyRows(m_view);
            return true;
        }
        if (key->matches(QKeySequence::SelectAll)) {
            selectAllRows(m_view);
            return true;
        }
        // Return and the keypad's Enter are different keys to Qt. Without a current row neither is
        // taken.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_view->currentIndex().isValid()) {
            openRow(m_view, m_view->currentIndex().row());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ResultsViewActions::showHeaderMenu(const QPoint& position)
{
    QMenu menu(m_view);
    for (const stratavue::OptionalColumn column : stratavue::optionalColumns()) {
        QAction* action = menu.addAction(translate(stratavue::optionalColumnLabel(column)));
        action->setCheckable(true);
        // Set before the connection is made, or filling the menu would itself count as a choice
        // and save the settings.
        action->setChecked(view_settings->isShown(column));
        connect(action, &QAction::toggled, this,
            [this, column](bool checked) { setOptionalColumnShown(column, checked); });
    }
    // The position is given in the viewport's coordinates, so it is the viewport that maps it to
    // the screen.
    menu.exec(m_view->horizontalHeader()->viewport()->mapToGlobal(position));
}

void ResultsViewActions::showContextMenu(QAbstractItemView* shown_in, const QPoint& position)
{
    // The row is found in the view that was clicked, but its number is used on the table, as both
    // show the same rows.
    const QModelIndex index = shown_in->indexAt(position);
    const bool on_row = index.isValid();
    const bool has_selection = !::selectedRows(m_view).isEmpty();

    QMenu menu(m_view);
    QAction* open
        = menu.addAction(translate("Open"), this, [this, index] { openRow(m_view, index.row()); });
    QAction* show_folder = menu.addAction(
        translate("Show in Folder"), this, [this, index] { showRowInFolder(m_view, index.row()); });
    QAction* details
        = menu.addAction(translate("Details"), this, [this, index] { showDetails(index.row()); });
    // This writes the key beside the entry. The menu lives only while it is open; at other times
    // the shortcut made in the constructor answers the key.
    details->setShortcut(kDetailsKey);
    menu.addSeparator();
    // Copying acts on the selection, not on the row under the mouse, so it is enabled by a
    // different test than the three entries above.
    QAction* copy_path
        = menu.addAction(translate("Copy Path"), this, [this] { copyPaths(m_view); });
    QAction* copy_rows = menu.addAction(translate("Copy Rows"), this, [this] { copyRows(m_view); });
    copy_rows->setShortcut(QKeySequence::Copy);
    menu.addSeparator();
    QAction* export_rows
        = menu.addAction(translate("Export Shown Rows…"), this, [this] { exportShownRows(); });
    menu.addSeparator();
    // Read once and captured, so the entry does what its title says.
    const bool grid = m_pictures->gridShown();
    QAction* switch_view
        = menu.addAction(grid ? translate("Show as List") : translate("Show as Grid"), this,
            [this, grid] { m_pictures->showGrid(!grid); });
    switch_view->setShortcut(ResultsPictures::kSwitchKey);
    menu.addSeparator();
    QMenu* check = menu.addMenu(translate("Check Against"));
    checking::fillMenu(check, m_view->window());
    QAction* clear
        = menu.addAction(translate("Clear Results"), this, [this] { emit clearChosen(); });
    open->setEnabled(on_row);
    show_folder->setEnabled(on_row);
    details->setEnabled(on_row);
    copy_path->setEnabled(has_selection);
    copy_rows->setEnabled(has_selection);
    // Export and clearing concern the whole table and need only a model, neither a row nor a
    // selection.
    export_rows->setEnabled(shownModel(m_view) != nullptr);
    clear->setEnabled(shownModel(m_view) != nullptr);
    menu.exec(shown_in->viewport()->mapToGlobal(position));
}
