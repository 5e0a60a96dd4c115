#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QTableView;
class RowHeader;

// Sizes the rows of a table view to their contents as resizeRowsToContents
// does, without holding the event loop for the whole table: the rows on screen
// are sized at once, the others a slice at a time while the event loop turns,
// the rows the user scrolls to first. Rows above the first one shown do not
// push it away: the view keeps its top row where it was.
//
// Sizing starts again from the top when the columns change width while it
// runs, so that once it ends every row is as high as resizeRowsToContents would
// make it at the widths then in force.
class RowSizer final : public QObject {
    Q_OBJECT

public:
    RowSizer(QTableView* view, RowHeader* header);

    // Sizes every row of the view's model to its contents, the rows on screen now.
    void sizeAll();
    // Stops sizing; heights stay as they are.
    void stop();
    // True while rows of the model shown are still to be sized.
    bool sizing() const { return m_unsized > 0; }

    // Runs reorder, which moves the model's rows, so that each row keeps its
    // height and its place in the sizing: old_rows holds, for each position
    // after the move, the row's position before it.
    void keepHeightsAcross(
        const std::function<void()>& reorder, const std::vector<std::uint32_t>& old_rows);

    // Holds every sizer's slices back while it lives: work that turns the
    // event loop in its middle keeps the rows as they are meanwhile.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

signals:
    // Every row of the model shown is sized.
    void finished();

private:
    struct Height {
        int row;
        int height;
    };

    void sizeSlice();
    void sizeShownRows();
    // The height row needs: the one it had before the model moved it, or the
    // one its contents ask for.
    int height(int row) const;
    int contentsHeight(int row) const;
    // The header's least section size as a number of its own: worked out from
    // the style, it costs a style sheet lookup at every section resized.
    void fixMinimumSectionSize();
    // Sets many section sizes at once: one row at a time, the header would
    // work out every section's position again after each.
    void apply(const std::vector<Height>& heights);
    void schedule();
    bool current() const;

    QTableView* m_view;
    RowHeader* m_header;
    QPointer<QAbstractItemModel> m_model;
    std::vector<bool> m_sized; // by row shown
    // By row shown: the height given to each sized row. Asking the header for a
    // million of them costs more than keeping them.
    std::vector<int> m_heights;
    std::vector<int> m_kept; // by row shown: the height to put back, or 0
    int m_unsized = 0;
    int m_next = 0; // the first row that may still be unsized
    // What resizing a row's section has cost, learnt as slices go; a slice leaves
    // itself the room this says its rows will take.
    double m_apply_ms_per_row = 0.001;
    QTimer m_timer;
};
