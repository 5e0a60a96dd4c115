/*
 * Keeps the table and the picture grid showing the same rows, one of them visible at a time.
 * showGrid swaps the views and saves the choice, and modelShown moves the picture delegate to
 * wherever the Preview column now is. Both call follow, which lends the grid the table's model and
 * selection model, or takes the model away while the grid is hidden. modelShown has to be called
 * after the table gets a new model, or the grid keeps the former one.
 */
#include "window/results_pictures.h"

#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "widgets/picture_cache.h"
#include "widgets/preview_column_delegate.h"
#include "widgets/results_grid.h"
#include "window/results_selection.h"
#include "window/warning.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace {

void warnUnsaved(const QString& error)
{
    warn(N_("Pictures"),
        translate("The choice of view could not be saved in %1: %2")
            .arg(QDir::toNativeSeparators(ViewSettings::defaultPath()), error));
}

} // namespace

ResultsPictures::ResultsPictures(QTableView* table, QObject* parent)
    : QObject(parent), m_table(table), m_cache(new PictureCache)
{
    m_grid = new ResultsGrid(table, m_cache);
    m_cache->setParent(m_grid);
    m_preview = new PreviewColumnDelegate(table, m_cache);
    // Set before the signal is connected, so restoring the saved size cannot be taken for a new
    // choice and written back.
    m_grid->setSizeIndex(view_settings->gridSize());
    connect(m_grid, &ResultsGrid::sizeChosen, this, &ResultsPictures::sizeChosen);
    // Only the view left out is hidden here: neither is placed yet, and a
    // widget without a parent made visible opens as a window of its own.
    if (view_settings->gridShown())
        m_table->setVisible(false);
    else
        m_grid->setVisible(false);
}

ResultsPictures::~ResultsPictures()
{
    // Never placed: nothing else owns it.
    if (m_grid != nullptr && m_grid->parent() == nullptr)
        delete m_grid;
}

ResultsGrid* ResultsPictures::grid() const
{
    return m_grid;
}

PictureCache* ResultsPictures::cache() const
{
    return m_cache;
}

QAbstractItemView* ResultsPictures::shownView() const
{
    if (gridShown())
        return m_grid;
    return m_table;
}

bool ResultsPictures::gridShown() const
{
    // Asks about the grid itself: isVisible would also be false while the window around it is not
    // shown.
    return m_grid != nullptr && !m_grid->isHidden();
}

void ResultsPictures::showGrid(bool shown)
{
    if (m_grid == nullptr || m_table == nullptr || shown == gridShown())
        return;
    QString error;
    // A failed save only warns; the view still changes for this session.
    if (!view_settings->setGridShown(shown, &error))
        warnUnsaved(error);
    QAbstractItemView* from = shown ? static_cast<QAbstractItemView*>(m_table) : m_grid;
    QAbstractItemView* to = shown ? static_cast<QAbstractItemView*>(m_grid) : m_table;
    // Read before the swap, because hiding a widget takes the focus from it.
    const bool focused = from->hasFocus();
    to->setVisible(true);
    from->setVisible(false);
    // Must come after the visibility has changed, as follow asks gridShown whether the grid needs
    // a model.
    follow();
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        to->scrollTo(current);
    if (focused || to->window()->isActiveWindow())
        to->setFocus();
}

void ResultsPictures::modelShown()
{
    const ResultsDisplayAbstractTable* shown = shownModel(m_table);
    // Stays -1 when there is no results model or it has no Preview column.
    int column = -1;
    if (shown != nullptr) {
        for (int at = 0; at < shown->columnCount(); ++at) {
            if (shown->optionalColumnAt(at) == stratavue::OptionalColumn::Preview)
                column = at;
        }
    }
    // If the column moves from 3 to 5, column 3 first gets the table's default delegate back, then
    // 5 gets the pictures. The old number is needed for this, so setPreviewColumn comes
    // afterwards.
    if (m_preview->previewColumn() != column) {
        if (m_preview->previewColumn() >= 0)
            m_table->setItemDelegateForColumn(m_preview->previewColumn(), nullptr);
        if (column >= 0)
            m_table->setItemDelegateForColumn(column, m_preview);
    }
    m_preview->setPreviewColumn(column);
    follow();
}

void ResultsPictures::follow()
{
    // A grid out of sight holds no model: laying a million items out there
    // would be work for nothing.
    if (m_grid == nullptr || m_table == nullptr)
        return;
    QAbstractItemModel* model = gridShown() ? m_table->model() : nullptr;
    // Selection models the grid makes for itself on setModel, which no one
    // else deletes.
    auto deleteOwn = [this](QItemSelectionModel* selection) {
        // Spares the selection model in use and any the grid does not own, such as the table's.
        if (selection != nullptr && selection->parent() == m_grid
            && selection != m_grid->selectionModel())
            delete selection;
    };
    const QPointer<QItemSelectionModel> before = m_grid->selectionModel();
    if (m_grid->model() != model)
        m_grid->setModel(model);
    // Taken up after setModel, which gives the grid a fresh selection model and would undo an
    // earlier sharing.
    QItemSelectionModel* shared = model != nullptr ? m_table->selectionModel() : nullptr;
    const QPointer<QItemSelectionModel> made = m_grid->selectionModel();
    if (shared != nullptr && made != shared)
        m_grid->setSelectionModel(shared);
    deleteOwn(made);
    // If the model did not change, both pointers name one object; QPointer turns null on the first
    // deletion, so it is not deleted twice.
    deleteOwn(before);
}

void ResultsPictures::sizeChosen(int size)
{
    QString error;
    if (!view_settings->setGridSize(size, &error))
        warnUnsaved(error);
}
