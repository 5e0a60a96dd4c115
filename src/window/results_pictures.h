#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

class PictureCache;
class PreviewColumnDelegate;
class QAbstractItemView;
class QTableView;
class ResultsGrid;

// The pictures of the results: the Preview column of the table, and the grid
// that shows the same rows in the table's place. Both draw from one cache of
// pictures. The grid shows the table's model with the table's selection
// model, so that the selection, the current row, the filters and the order are
// one; which of the two shows, and the grid's size, are kept in view.ini.
class ResultsPictures final : public QObject {
    Q_OBJECT

public:
    // Switches between the table and the grid.
    static constexpr QKeyCombination kSwitchKey = Qt::CTRL | Qt::Key_G;

    // The grid is made here, to be placed in the table's grid cell.
    ResultsPictures(QTableView* table, QObject* parent);
    ~ResultsPictures() override;

    ResultsGrid* grid() const;
    PictureCache* cache() const;
    // The view the rows show in: the table or the grid.
    QAbstractItemView* shownView() const;
    bool gridShown() const;
    // Shows the grid in the table's place, or the table again, and remembers
    // the choice.
    void showGrid(bool shown);

    // The table has a new model: the Preview column's pictures and the grid follow it.
    void modelShown();

private:
    void follow();
    void sizeChosen(int size);

    QPointer<QTableView> m_table;
    QPointer<ResultsGrid> m_grid; // owned by the panel once placed
    QPointer<PictureCache> m_cache; // owned by the grid
    PreviewColumnDelegate* m_preview; // owned by the table
};
