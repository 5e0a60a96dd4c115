#pragma once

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

private:
    int m_preferred_width = 0;
};
