/*
 * Draws column 0 and its title a second time over the left edge once the table is scrolled
 * sideways, and answers the mouse and geometry queries there to match.
 * TableView::firstColumnHeld() is the one test behind painting, hit testing, cell rectangles,
 * scrolling and, through HeldFirstTitle::held(), the titles, so they switch together. The base
 * classes paint first and the held strip covers their result.
 */
#include "widgets/table_view.h"

#include <QAbstractItemDelegate>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

TableView::TableView(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new HeldFirstTitle(this));
    // By pixels, the columns pass under the held one and every one can be
    // brought beside it; by whole columns, a step would hide the next ones.
    setHorizontalScrollMode(ScrollPerPixel);
}

void TableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base class counts a cell under the held column as visible, so its scrolling is corrected
    // afterwards.
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || index.column() == 0 || !firstColumnHeld())
        return;
    // With a first column 200 wide and the cell's column at 150, 50 pixels are covered; scrolling
    // back by 50 puts that column at 200, just beside the held one.
    const int hidden = columnWidth(0) - columnViewportPosition(index.column());
    if (hidden > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

bool TableView::firstColumnHeld() const
{
    // Only where a view that narrow still leaves room beside it for a column.
    constexpr int kLeastBeside = 120;
    // A viewport 300 wide holds a first column of 180, leaving 120, but not one of 200, leaving
    // 100.
    return horizontalOffset() > 0 && model() != nullptr && model()->columnCount() > 1
        && !isColumnHidden(0) && viewport()->width() - columnWidth(0) >= kLeastBeside;
}

QModelIndex TableView::indexAt(const QPoint& position) const
{
    // The base class would name the scrolled column lying underneath. Below the last row rowAt()
    // gives -1, hence the invalid index.
    if (firstColumnHeld() && position.x() >= 0 && position.x() < columnWidth(0)) {
        const int row = rowAt(position.y());
        return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
    }
    return QTableView::indexAt(position);
}

QRect TableView::visualRect(const QModelIndex& index) const
{
    if (index.isValid() && index.column() == 0 && firstColumnHeld()) {
        // As QTableView places a cell: the grid's line takes its last pixels.
        const int grid = showGrid() ? 1 : 0;
        return QRect(0, rowViewportPosition(index.row()), columnWidth(0) - grid,
            rowHeight(index.row()) - grid);
    }
    return QTableView::visualRect(index);
}

void TableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A sideways scroll moves what is painted: the held column would move with it.
    if (dx != 0)
        viewport()->update();
}

void TableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!firstColumnHeld())
        return;
    const int width = columnWidth(0);
    const QRect held(0, 0, width, viewport()->height());
    if (!event->rect().intersects(held))
        return;
    QPainter painter(viewport());
    // Delegates draw only inside the strip and the part being repainted, so nothing spills onto
    // the columns beside it.
    painter.setClipRect(held & event->rect());
    // Wipes out the scrolled columns that the base class has just painted here.
    painter.fillRect(held, palette().brush(QPalette::Base));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPen grid_pen;
    if (showGrid()) {
        const auto color
            = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
        grid_pen = QPen(QColor::fromRgba(color), 0, gridStyle());
    }
    const QItemSelectionModel* selection = selectionModel();
    // No row at the lower edge means the rows end above it, so the last row is taken; an empty
    // model gives -1 and the loop does not run.
    const int first = std::max(0, rowAt(event->rect().top()));
    int last = rowAt(event->rect().bottom());
    if (last < 0)
        last = model()->rowCount(rootIndex()) - 1;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A fresh copy for each row, so that one row's selected, focus or alternate flag does not
        // carry over to the next.
        QStyleOptionViewItem cell = option;
        cell.rect = visualRect(index);
        if (selection != nullptr && selection->isSelected(index))
            cell.state |= QStyle::State_Selected;
        if (index == currentIndex() && hasFocus())
            cell.state |= QStyle::State_HasFocus;
        if (alternatingRowColors() && row % 2 == 1)
            cell.features |= QStyleOptionViewItem::Alternate;
        itemDelegateForIndex(index)->paint(&painter, cell, index);
        if (showGrid()) {
            // visualRect() left the grid's pixel out: a row 30 high at 0 has a rectangle 29 high,
            // whose bottom() is 28, and the line goes at 29.
            const int bottom = cell.rect.bottom() + 1;
            painter.setPen(grid_pen);
            painter.drawLine(0, bottom, width - 1, bottom);
        }
    }
    // The grid's line along the held column's edge, so that it reads as a column.
    if (showGrid()) {
        painter.setPen(grid_pen);
        painter.drawLine(width - 1, 0, width - 1, viewport()->height());
    }
}

HeldFirstTitle::HeldFirstTitle(TableView* view)
    : QHeaderView(Qt::Horizontal, view), m_view(view) { }

bool HeldFirstTitle::onHeldTitle(const QPoint& position) const
{
    return held() && position.x() >= 0 && position.x() < sectionSize(0);
}

void HeldFirstTitle::scrollContentsBy(int dx, int dy)
{
    QHeaderView::scrollContentsBy(dx, dy);
    if (dx != 0)
        viewport()->update();
}

void HeldFirstTitle::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    if (!held())
        return;
    QPainter painter(viewport());
    const QRect title(0, 0, sectionSize(0), viewport()->height());
    painter.fillRect(title, palette().brush(QPalette::Button));
    paintSection(&painter, title, 0);
}

void HeldFirstTitle::mousePressEvent(QMouseEvent* event)
{
    // Set anew at each press. A left press on the held title is kept from the base class, which
    // would act on the section scrolled beneath it, so the signal is emitted here instead.
    m_pressed = event->button() == Qt::LeftButton && onHeldTitle(event->position().toPoint());
    if (m_pressed) {
        emit sectionPressed(0);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void HeldFirstTitle::mouseMoveEvent(QMouseEvent* event)
{
    // The base class never saw this press, so it is not shown the drag either.
    if (m_pressed)
        return;
    QHeaderView::mouseMoveEvent(event);
}

void HeldFirstTitle::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed) {
        m_pressed = false;
        // Releasing elsewhere gives no click, as with a button.
        if (onHeldTitle(event->position().toPoint()))
            emit sectionClicked(0);
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void HeldFirstTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (onHeldTitle(event->position().toPoint()))
        return;
    QHeaderView::mouseDoubleClickEvent(event);
}
