#include "widgets/row_sizer.h"

#include "widgets/row_header.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>

namespace {

// The longest a slice sizes rows before the event loop turns again. The clock is
// read after every row: a row whose texts are all new to the delegate costs a
// good part of this on its own.
constexpr qint64 kSliceMilliseconds = 15;
int holds = 0;

} // namespace

RowSizer::Hold::Hold()
{
    ++holds;
}

RowSizer::Hold::~Hold()
{
    --holds;
}

RowSizer::RowSizer(QTableView* view, RowHeader* header)
    : QObject(view), m_view(view), m_header(header)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &RowSizer::sizeSlice);
    // At other widths, rows already sized may need other heights.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (sizing() && current()) {
            m_kept = {};
            m_sized.assign(m_sized.size(), false);
            m_unsized = static_cast<int>(m_sized.size());
            m_next = 0;
            schedule();
        }
    });
    // A row the user gives a height of its own keeps it through a sort.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int row, int, int height) {
        if (row >= 0 && static_cast<std::size_t>(row) < m_heights.size())
            m_heights[static_cast<std::size_t>(row)] = height;
    });
    // The rows the user scrolls to are sized next.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (sizing())
            schedule();
    });
}

bool RowSizer::current() const
{
    return m_model != nullptr && m_model == m_view->model()
        && static_cast<int>(m_sized.size()) == m_model->rowCount();
}

void RowSizer::stop()
{
    m_timer.stop();
    m_model = nullptr;
    m_sized.clear();
    m_heights.clear();
    m_kept.clear();
    m_unsized = 0;
    m_next = 0;
}

void RowSizer::sizeAll()
{
    stop();
    m_model = m_view->model();
    const int rows = m_model != nullptr ? m_model->rowCount() : 0;
    m_sized.assign(static_cast<std::size_t>(rows), false);
    m_heights.assign(static_cast<std::size_t>(rows), 0);
    m_unsized = rows;
    if (rows == 0) {
        emit finished();
        return;
    }
    fixMinimumSectionSize();
    // The layout of the view must know the model's rows before it can tell
    // which of them show.
    m_view->doItemsLayout();
    m_header->shareEmptySectionSize([this] { sizeShownRows(); });
    schedule();
}

void RowSizer::schedule()
{
    // A hold restarts the timer with a longer interval, and start() without
    // one would keep it: every later slice would then wait.
    if (!m_timer.isActive())
        m_timer.start(0);
}

void RowSizer::fixMinimumSectionSize()
{
    m_header->setMinimumSectionSize(m_header->minimumSectionSize());
}

int RowSizer::height(int row) const
{
    if (!m_kept.empty() && m_kept[static_cast<std::size_t>(row)] > 0)
        return m_kept[static_cast<std::size_t>(row)];
    return contentsHeight(row);
}

int RowSizer::contentsHeight(int row) const
{
    // As resizeRowsToContents: the larger of what the cells and the row's
    // header section ask for (which the header keeps within its bounds).
    const int cells = static_cast<const QAbstractItemView*>(m_view)->sizeHintForRow(row);
    return std::max(cells, m_header->sectionSizeHint(row));
}

void RowSizer::sizeShownRows()
{
    const int rows = static_cast<int>(m_sized.size());
    int row = std::max(0, m_view->rowAt(0));
    if (row >= rows)
        return;
    int y = m_view->rowViewportPosition(row);
    const int bottom = m_view->viewport()->height();
    std::vector<Height> heights;
    for (; row < rows && y < bottom; ++row) {
        const auto position = static_cast<std::size_t>(row);
        int height = 0;
        if (m_sized[position]) {
            height = m_heights[position];
        } else {
            height = this->height(row);
            heights.push_back({ row, height });
            m_sized[position] = true;
            --m_unsized;
        }
        y += height;
    }
    apply(heights);
}

void RowSizer::sizeSlice()
{
    if (!current()) {
        stop();
        return;
    }
    if (holds > 0) {
        // Whatever holds the sizer back turns the event loop itself.
        m_timer.start(kSliceMilliseconds);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    m_header->shareEmptySectionSize([&] {
        sizeShownRows();
        const int rows = static_cast<int>(m_sized.size());
        // Rows are measured first and their sections resized together: a row
        // measured after a resize would have the header place every section
        // again. Rows whose heights were kept cost little to measure, so the
        // resizing can take most of a slice; the slice leaves room for it.
        std::vector<Height> heights;
        for (; m_next < rows && m_unsized > 0; ++m_next) {
            const double applying = static_cast<double>(heights.size()) * m_apply_ms_per_row;
            if (static_cast<double>(clock.elapsed()) + applying >= kSliceMilliseconds)
                break;
            const auto position = static_cast<std::size_t>(m_next);
            if (m_sized[position])
                continue;
            heights.push_back({ m_next, height(m_next) });
            m_sized[position] = true;
            --m_unsized;
        }
        apply(heights);
    });
    if (m_unsized > 0) {
        schedule();
    } else {
        m_kept = {};
        emit finished();
    }
}

void RowSizer::apply(const std::vector<Height>& heights)
{
    if (heights.empty())
        return;
    const bool per_pixel = m_view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    const int top = m_view->rowAt(0);
    const int top_offset = top >= 0 ? m_view->rowViewportPosition(top) : 0;
    {
        // Each resize would otherwise place every section again and queue an
        // update of the view; both are done once below.
        const QSignalBlocker blocker(m_header);
        const bool updates = m_header->updatesEnabled();
        m_header->setUpdatesEnabled(false);
        QElapsedTimer clock;
        clock.start();
        for (const Height& height : heights) {
            m_header->resizeSection(height.row, height.height);
            m_heights[static_cast<std::size_t>(height.row)] = height.height;
        }
        m_apply_ms_per_row
            = static_cast<double>(clock.nsecsElapsed()) / 1e6 / static_cast<double>(heights.size());
        m_header->setUpdatesEnabled(updates);
    }
    m_view->doItemsLayout();
    // Scrolled by item, the view keeps its top row by itself.
    if (per_pixel && top >= 0)
        m_view->verticalScrollBar()->setValue(m_header->sectionPosition(top) - top_offset);
}

void RowSizer::keepHeightsAcross(
    const std::function<void()>& reorder, const std::vector<std::uint32_t>& old_rows)
{
    if (!current()) {
        // A model just shown keeps the heights its header had for the one
        // before (the header keeps its sections when the row count stays),
        // which the move would carry row by row; its rows are sized afresh
        // after, so the header goes back to its default at once first.
        {
            const QSignalBlocker blocker(m_header);
            m_header->setDefaultSectionSize(m_header->defaultSectionSize());
        }
        reorder();
        return;
    }
    // The header would carry every height that differs from its default
    // through the move on an index of its own per row, which for a large
    // table takes seconds. Instead every section goes back to the default
    // size at once, and the rows get their heights back, the rows on screen
    // first, as when they were sized.
    const int rows = static_cast<int>(m_sized.size());
    std::vector<int> kept(m_sized.size(), 0);
    for (std::size_t row = 0; row < kept.size(); ++row) {
        const std::size_t was = old_rows[row];
        if (m_sized[was])
            kept[row] = m_heights[was];
        else if (!m_kept.empty())
            kept[row] = m_kept[was];
    }
    {
        const QSignalBlocker blocker(m_header);
        m_header->setDefaultSectionSize(m_header->defaultSectionSize());
    }
    reorder();
    m_kept = std::move(kept);
    m_sized.assign(m_sized.size(), false);
    m_unsized = rows;
    m_next = 0;
    fixMinimumSectionSize();
    m_view->doItemsLayout();
    m_header->shareEmptySectionSize([this] { sizeShownRows(); });
    schedule();
}
