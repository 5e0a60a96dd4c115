#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class PictureCache;
class PictureFeed;
class QTableView;

// Draws the Preview column of the results table: each document's picture,
// fitted into its cell, or a short text saying why it has none (the whole
// reason in the cell's tooltip). Cells too low for a picture, as compact rows
// are, show nothing and have nothing read. It tells the cache what the table
// shows of the column, through a feed of its own.
class PreviewColumnDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Pictures are read at one of these sides, the smallest that keeps the
    // picture sharp in its cell.
    static constexpr int kSides[] = { 32, 64, 128, 256 };
    // A cell lower than this shows no picture.
    static constexpr int kLeastHeight = 16;
    // The column's width as its contents ask for it.
    static constexpr int kWidth = 120;

    PreviewColumnDelegate(QTableView* view, PictureCache* cache);

    // The column it draws, or -1 when the Preview column is not shown.
    void setPreviewColumn(int column);
    int previewColumn() const { return m_column; }
    // The side a picture is read at for a cell of this size; 0 for none.
    static int sideFor(const QSize& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    // Where the picture of a cell goes.
    static QRect pictureArea(const QRect& cell);

    QTableView* m_view;
    PictureFeed* m_feed; // owned by the view
    int m_column = -1;
};
