#pragma once

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

// A table view that can ask its layout for more width than its minimum. A grid
// cell placed with an alignment draws its widget no wider than the widget's
// size hint, so this is the width the view is drawn at wherever its cell has
// room, while the minimum is what it accepts where the window is narrower.
// It keeps QTableView's class name: it is a QTableView to everything else.
//
// Its first column stays in view while the table scrolls sideways: it is
// painted again over the left edge, and found there by the mouse, so that a
// row can always be told by its file name.
class TableView final : public QTableView {
public:
    explicit TableView(QWidget* parent = nullptr);

    void setPreferredWidth(int width)
    {
        m_preferred_width = width;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        return QTableView::sizeHint().expandedTo(QSize(m_preferred_width, 0));
    }

    // Runs sizing that gives the first `columns` columns fixed widths after
    // sizing every column to its contents. Those columns are not measured
    // meanwhile: their contents' widths would be thrown away, and measuring
    // them lays out the texts of a hundred rows per column.
    template <typename Sizing> void sizeKeepingFixedColumns(int columns, const Sizing& sizing)
    {
        m_unmeasured_columns = columns;
        sizing();
        m_unmeasured_columns = 0;
    }

    // The column titles are given a selection of their own that stays empty. A
    // title is drawn knowing whether the columns beside it are wholly selected,
    // which Qt answers by asking every row, highlighted titles or not: once a
    // large table was selected, each new selection had the next paint of the
    // titles ask a million rows per column. No style draws that knowledge, and
    // the titles are not highlighted, so they look the same.
    void setSelectionModel(QItemSelectionModel* selection) override
    {
        QTableView::setSelectionModel(selection);
        if (m_title_selection != nullptr && m_title_selection->model() == model())
            return;
        QItemSelectionModel* old = m_title_selection;
        m_title_selection = new QItemSelectionModel(model(), this);
        horizontalHeader()->setSelectionModel(m_title_selection);
        delete old;
    }

    QModelIndex indexAt(const QPoint& position) const override;
    QRect visualRect(const QModelIndex& index) const override;
    // A cell beside the held first column is scrolled to the right of it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Whether the first column is painted over the left edge now.
    bool firstColumnHeld() const;

protected:
    int sizeHintForColumn(int column) const override
    {
        return column < m_unmeasured_columns ? 0 : QTableView::sizeHintForColumn(column);
    }
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int m_preferred_width = 0;
    int m_unmeasured_columns = 0;
    QPointer<QItemSelectionModel> m_title_selection;
};

// The column titles of a TableView: the first title stays in view with its
// column, and takes the clicks there.
class HeldFirstTitle final : public QHeaderView {
public:
    explicit HeldFirstTitle(TableView* view);

    // Whether the first title shows at the left edge: while its column does.
    bool held() const { return m_view->firstColumnHeld(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onHeldTitle(const QPoint& position) const;

    const TableView* m_view;
    bool m_pressed = false; // on the held title
};
