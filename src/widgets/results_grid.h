#pragma once

#include <QListView>
#include <QPointer>

#include <utility>

class PictureCache;
class PictureFeed;
class QTableView;

// The rows of the results as a grid of pictures, each with its file name
// below, in the order and with the selection of the table they stand in for
// (the owner gives it the table's model and selection model). A million items
// are laid out a batch at a time with the event loop turning in between, all
// of one size, so nothing is asked of every item at once. Ctrl with the mouse
// wheel, or with plus and minus, chooses among three sizes.
class ResultsGrid final : public QListView {
    Q_OBJECT

public:
    // The pictures' sides at the three sizes.
    static constexpr int kSides[] = { 64, 128, 256 };
    static constexpr int kSizes = static_cast<int>(std::size(kSides));

    // Drawn as wide as table, in whose place it shows; its owner keeps its
    // minimum width the table's.
    ResultsGrid(QTableView* table, PictureCache* cache);

    int sizeIndex() const { return m_size; }
    // One of 0 (the smallest) to kSizes - 1.
    void setSizeIndex(int size);
    int pictureSide() const { return kSides[m_size]; }
    // The rows shown, first and last, in model order; (-1, -2) when none.
    std::pair<int, int> shownRows() const;

    QSize sizeHint() const override;

signals:
    // The user chose another size.
    void sizeChosen(int size);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Only the items on screen: the base asks for the place of every row
    // selected, a million of them after Select All.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    void chooseSize(int size);

    QTableView* m_table;
    PictureFeed* m_feed; // owned by this view
    int m_size = 1;
    int m_wheel_delta = 0; // turned but not yet a step
};
