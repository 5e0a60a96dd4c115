/*
 * Draws a kept picture scaled into its table cell, or the reason there is none, and lists for the
 * feed which cells need a picture read. Painting never reads: when the cache has nothing for the
 * cell's path and side, paint() schedules the feed and leaves the cell blank, and the feed
 * repaints it once the picture has come. The listing, the painting and the tooltip all get the
 * side from sideFor().
 */
#include "widgets/preview_column_delegate.h"

#include "analysis/item_roles.h"
#include "widgets/picture_cache.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kMargin = 2;

} // namespace

// The lambda is only stored here. It runs later, from the feed's timer, when m_column has been
// initialized as well.
PreviewColumnDelegate::PreviewColumnDelegate(QTableView* view, PictureCache* cache)
    : QStyledItemDelegate(view), m_view(view), m_feed(new PictureFeed(view, cache, [this] {
        // The rows on screen, then a screen's worth below and above.
        std::vector<PictureFeed::Item> items;
        const QAbstractItemModel* model = m_view->model();
        // With the column absent, hidden or scrolled out sideways, the empty list replaces the
        // last wish, so nothing more is read for it.
        if (m_column < 0 || model == nullptr || m_view->isColumnHidden(m_column)
            || m_view->columnViewportPosition(m_column) >= m_view->viewport()->width()
            || m_view->columnViewportPosition(m_column) + m_view->columnWidth(m_column) <= 0)
            return items;
        const int rows = model->rowCount();
        const int first = std::max(0, m_view->rowAt(0));
        int last = m_view->rowAt(m_view->viewport()->height() - 1);
        // rowAt() gives -1 when the rows end above the viewport's bottom edge. In an empty table
        // last becomes -1 and page 0, so none of the loops runs.
        if (last < 0)
            last = rows - 1;
        // With rows 10 to 19 on screen, page is 10: rows 20 to 29 follow, then 9 down to 0,
        // nearest first.
        const int page = last - first + 1;
        auto add = [&](int row) {
            const int side = sideFor(QSize(m_view->columnWidth(m_column), m_view->rowHeight(row)));
            // A hidden row has height 0 and so gets side 0, as do rows too low for a picture.
            if (side > 0)
                items.push_back({ row, m_column, side });
        };
        for (int row = first; row <= last; ++row)
            add(row);
        for (int row = last + 1; row < std::min(rows, last + 1 + page); ++row)
            add(row);
        for (int row = first - 1; row >= std::max(0, first - page); --row)
            add(row);
        return items;
    }))
{
}

void PreviewColumnDelegate::setPreviewColumn(int column)
{
    m_column = column;
    m_feed->schedule();
}

QRect PreviewColumnDelegate::pictureArea(const QRect& cell)
{
    return cell.adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

int PreviewColumnDelegate::sideFor(const QSize& cell)
{
    // A cell of 120 × 40 leaves an area of 116 × 36, so needed is min(116, 72) = 72 and the side
    // 128. Past 256 the largest side is used and the picture is enlarged when drawn.
    const QRect area = pictureArea(QRect(QPoint(0, 0), cell));
    if (area.height() < kLeastHeight - 2 * kMargin || area.width() <= 0)
        return 0;
    // A picture up to twice as wide as high, or as high as wide, stays sharp.
    const int needed = std::min(
        std::max(area.width(), area.height()), 2 * std::min(area.width(), area.height()));
    for (const int side : kSides) {
        if (side >= needed)
            return side;
    }
    return kSides[std::size(kSides) - 1];
}

void PreviewColumnDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The style still draws the background, selection and focus, but no text under the picture.
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int side = sideFor(option.rect.size());
    PictureCache* cache = m_feed->cache();
    if (side == 0 || cache == nullptr)
        return;
    // The picture belongs to the cache, which may let it go at a later insert, so the pointer is
    // used within this call only.
    const PictureCache::Picture* picture
        = cache->find({ index.data(kPathRole).toByteArray(), side });
    if (picture == nullptr) {
        m_feed->schedule();
        return;
    }
    const QRect area = pictureArea(option.rect);
    painter->save();
    if (!picture->pixmap.isNull()) {
        // A 128 × 64 picture in an area of 116 × 36 is drawn at 72 × 36, centered.
        QRect target(QPoint(0, 0), picture->pixmap.size().scaled(area.size(), Qt::KeepAspectRatio));
        target.moveCenter(area.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, picture->pixmap);
    } else {
        QFont font = option.font;
        font.setItalic(true);
        painter->setFont(font);
        painter->setPen(option.palette.color((option.state & QStyle::State_Selected) != 0
                ? QPalette::HighlightedText
                : QPalette::PlaceholderText));
        const QString text = QFontMetrics(font).elidedText(
            PictureCache::missingText(*picture), Qt::ElideRight, area.width());
        painter->drawText(area, static_cast<int>(Qt::AlignCenter), text);
    }
    painter->restore();
}

QSize PreviewColumnDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No height of its own: rows stay as high as their texts make them.
    return { kWidth, 0 };
}

bool PreviewColumnDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    PictureCache* cache = m_feed->cache();
    const int side = sideFor(option.rect.size());
    if (event->type() == QEvent::ToolTip && cache != nullptr && side > 0) {
        const PictureCache::Picture* picture
            = cache->find({ index.data(kPathRole).toByteArray(), side });
        // Cells with a picture, or with one not read yet, fall through to the base class and its
        // usual tooltip.
        if (picture != nullptr && picture->pixmap.isNull()) {
            QToolTip::showText(event->globalPos(), PictureCache::missingText(*picture),
                view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
