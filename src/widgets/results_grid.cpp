/*
 * Shows the results as a wrapping grid of pictures, painted from a cache without reading any file
 * while painting. The delegate looks each picture up by path and side, and on a miss leaves the
 * cell's picture blank and schedules the feed. The feed calls back into the grid for the rows
 * worth having, which come from shownRows, also used to limit selection repaints. Wheel and keys
 * go through chooseSize to setSizeIndex, which sets the cell size; its formula must stay equal to
 * the delegate's sizeHint.
 */
#include "widgets/results_grid.h"

#include "analysis/item_roles.h"
#include "widgets/picture_cache.h"
#include "widgets/preview_tooltip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Items laid out between two turns of the event loop.
constexpr int kLayoutBatch = 20000;
// Goes around the cell's contents and once more between picture and name, hence twice in widths
// and three times in heights.
constexpr int kPadding = 6;
// A file name under the smallest picture still shows a few characters.
constexpr int kLeastTextWidth = 96;
constexpr int kWheelStep = 120; // one notch of a mouse wheel

// The file name's line: names in other scripts fall back on fonts that stand
// taller than the window's own.
int nameHeight(const QFontMetrics& metrics)
{
    // Multiplying before dividing keeps the integer result close: a spacing of 15 gives 20.
    return metrics.lineSpacing() * 4 / 3;
}

// Draws one item: the picture centred above, or a mark saying why there is
// none, and the file name below.
class GridDelegate final : public QStyledItemDelegate {
public:
    GridDelegate(ResultsGrid* grid, PictureFeed* feed)
        : QStyledItemDelegate(grid), m_grid(grid), m_feed(feed)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int side = m_grid->pictureSide();
        // With side 64 the text width wins: 96 + 12 = 108 wide. With side 128 the picture does:
        // 140.
        return { std::max(side, kLeastTextWidth) + 2 * kPadding,
            side + nameHeight(option.fontMetrics) + 3 * kPadding };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // The panel is drawn first, as picture and name go on top of the selection background it
        // paints.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

        const QRect cell = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const int side = m_grid->pictureSide();
        QRect area(0, 0, side, side);
        // The square hangs from the top of the cell. At the smallest size the cell is 96 wide
        // inside its padding, leaving about 16 pixels on either side.
        area.moveCenter(QPoint(cell.center().x(), cell.top() + side / 2));
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QColor text_color
            = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

        painter->save();
        PictureCache* cache = m_feed->cache();
        // Two kinds of nothing differ here: no entry means the picture is still to be fetched,
        // while an entry with a null pixmap means there is none, and its reason is drawn instead.
        const PictureCache::Picture* picture = cache != nullptr
            ? cache->find({ index.data(kPathRole).toByteArray(), side })
            : nullptr;
        if (picture == nullptr) {
            m_feed->schedule();
        } else if (!picture->pixmap.isNull()) {
            // The target takes the pixmap's own size, so a picture that is not square is centred
            // and not stretched.
            QRect target(QPoint(0, 0), picture->pixmap.size());
            target.moveCenter(area.center());
            painter->drawPixmap(target, picture->pixmap);
        } else {
            drawMark(painter, option, area, PictureCache::missingText(*picture), text_color);
        }

        const QRect name_area(
            cell.left(), area.bottom() + kPadding, cell.width(), nameHeight(option.fontMetrics));
        painter->setFont(option.font);
        painter->setPen(text_color);
        // Eliding in the middle keeps both the start of the name and its extension. Glyphs taller
        // than the line may overrun it instead of being cut.
        painter->drawText(name_area,
            static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip),
            option.fontMetrics.elidedText(item.text, Qt::ElideMiddle, name_area.width()));
        // Undoes the font, pen and brush set above, which would otherwise carry over to whatever
        // this painter draws next.
        painter->restore();

        if ((option.state & QStyle::State_HasFocus) != 0) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

private:
    // A dashed frame in place of the picture, with the reason written inside.
    static void drawMark(QPainter* painter, const QStyleOptionViewItem& option, const QRect& area,
        const QString& reason, const QColor& text_color)
    {
        // A tenth is taken off each side: 64 leaves a frame 52 wide, 128 one of 104.
        const QRect frame = area.adjusted(
            area.width() / 10, area.height() / 10, -area.width() / 10, -area.height() / 10);
        QColor line = text_color;
        line.setAlpha(110);
        painter->setPen(QPen(line, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, 4, 4);
        QFont font = option.font;
        font.setItalic(true);
        if (area.width() <= ResultsGrid::kSides[0])
            font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(text_color);
        QTextOption wrap(Qt::AlignCenter);
        // A word too long for the frame is broken inside rather than running out of it.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter->drawText(QRectF(frame.adjusted(3, 3, -3, -3)), reason, wrap);
    }

    ResultsGrid* m_grid;
    PictureFeed* m_feed;
};

} // namespace

ResultsGrid::ResultsGrid(QTableView* table, PictureCache* cache)
    : m_table(table), m_feed(new PictureFeed(this, cache, [this] {
        // The items on screen, then a screen's worth below and above.
        std::vector<PictureFeed::Item> items;
        if (model() == nullptr)
            return items;
        const auto [first, last] = shownRows();
        if (first < 0)
            return items;
        const int rows = model()->rowCount();
        const int page = last - first + 1;
        const int side = pictureSide();
        // With rows 40 to 59 shown of 1000, the page is 20: the list runs 40 to 79, then 39 down
        // to 20, so the rows nearest the screen come first on both sides.
        for (int row = first; row < std::min(rows, last + 1 + page); ++row)
            items.push_back({ row, modelColumn(), side });
        for (int row = first - 1; row >= std::max(0, first - page); --row)
            items.push_back({ row, modelColumn(), side });
        return items;
    }))
{
    setViewMode(QListView::ListMode);
    // List mode by itself is a single column; this flow and the wrapping make it a grid.
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A right click only emits customContextMenuRequested; the menu is left to whoever connects to
    // it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new GridDelegate(this, m_feed));
    setMinimumWidth(table->minimumWidth());
    new PreviewToolTip(this);
    // Applies the starting size. It needs m_feed, which the initialiser list has already made.
    setSizeIndex(m_size);
}

void ResultsGrid::setSizeIndex(int size)
{
    // An index out of range is brought to the nearest size, so pictureSide stays within kSides. No
    // signal is sent from here, unlike in chooseSize.
    m_size = std::clamp(size, 0, kSizes - 1);
    const int side = pictureSide();
    setGridSize(QSize(std::max(side, kLeastTextWidth) + 2 * kPadding,
        side + nameHeight(fontMetrics()) + 3 * kPadding));
    m_feed->schedule();
}

void ResultsGrid::chooseSize(int size)
{
    // Clamped before comparing, so zooming past the largest or smallest size changes nothing and
    // emits nothing.
    size = std::clamp(size, 0, kSizes - 1);
    if (size == m_size)
        return;
    // The item in the middle stays in view.
    const QModelIndex middle = indexAt(viewport()->rect().center());
    // The middle item had to be found before this: with new cells, another item may lie under that
    // point.
    setSizeIndex(size);
    if (middle.isValid())
        scrollTo(middle, QAbstractItemView::PositionAtCenter);
    emit sizeChosen(m_size);
}

std::pair<int, int> ResultsGrid::shownRows() const
{
    // The items are of one size in rows that wrap: looking at every half item
    // across the viewport finds the first and the last shown.
    const QSize grid = gridSize();
    const QRect area = viewport()->rect();
    int first = -1;
    // With -1 and -2 an empty result counts as zero rows, last - first + 1, and a loop from first
    // to last does not run.
    int last = -2;
    if (model() == nullptr || grid.isEmpty() || area.isEmpty())
        return { first, last };
    // A cell 140 wide is probed every 70 pixels. The least step of 1 keeps the loops moving for
    // tiny cells.
    const int step_x = std::max(1, grid.width() / 2);
    const int step_y = std::max(1, grid.height() / 2);
    for (int y = area.top() + 1; y <= area.bottom(); y += step_y) {
        for (int x = area.left() + 1; x <= area.right(); x += step_x) {
            const QModelIndex index = indexAt(QPoint(x, y));
            // The point fell beside the items or past the last one.
            if (!index.isValid())
                continue;
            first = first < 0 ? index.row() : std::min(first, index.row());
            last = std::max(last, index.row());
        }
    }
    return { first, last };
}

QSize ResultsGrid::sizeHint() const
{
    return m_table->sizeHint();
}

void ResultsGrid::wheelEvent(QWheelEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) == 0) {
        QListView::wheelEvent(event);
        return;
    }
    // A touchpad turns in small steps: they add up to a notch.
    m_wheel_delta += event->angleDelta().y();
    const int steps = m_wheel_delta / kWheelStep;
    // Division rounds toward zero, so the remainder keeps its sign: a total of 150 gives one step
    // and leaves 30, while -150 gives one step down and leaves -30.
    m_wheel_delta -= steps * kWheelStep;
    if (steps != 0)
        chooseSize(m_size + steps);
    // Accepted even without a full step, so a Ctrl turn is not passed on to a parent widget.
    event->accept();
}

void ResultsGrid::keyPressEvent(QKeyEvent* event)
{
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    // Equal is taken as well because plus shares its key on many keyboards and would otherwise
    // need Shift.
    if (event->matches(QKeySequence::ZoomIn)
        || (control && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal))) {
        chooseSize(m_size + 1);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::ZoomOut) || (control && event->key() == Qt::Key_Minus)) {
        chooseSize(m_size - 1);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QRegion ResultsGrid::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const auto [first, last] = shownRows();
    for (const QItemSelectionRange& range : selection) {
        // The grid shows one column of the model, so a range that does not reach it has nothing to
        // repaint.
        if (!range.isValid() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        // Each range is cut to the rows shown: with 40 to 59 on screen, a selection of a million
        // rows asks for 20 rectangles.
        for (int row = std::max(first, range.top()); row <= std::min(last, range.bottom()); ++row)
            region += visualRect(model()->index(row, modelColumn(), rootIndex()));
    }
    return region;
}
