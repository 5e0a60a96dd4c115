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
class TableView final : public QTableView {
public:
    using QTableView::QTableView;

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

protected:
    int sizeHintForColumn(int column) const override
    {
        return column < m_unmeasured_columns ? 0 : QTableView::sizeHintForColumn(column);
    }

private:
    int m_preferred_width = 0;
    int m_unmeasured_columns = 0;
    QPointer<QItemSelectionModel> m_title_selection;
};
