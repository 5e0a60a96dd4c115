#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QStyle;

// Sizes cells exactly as QStyledItemDelegate does, but lays out each line of a
// cell's text only once. Laying out text is nearly all that sizing a view to its
// contents costs, and a results cell lists a document's layer names one per line:
// the same names ("Background", "Layer 1", "背景") recur in thousands of rows,
// and without the cache every row would shape each of them again.
class LineCacheDelegate final : public QStyledItemDelegate {
public:
    explicit LineCacheDelegate(QWidget* view);
    ~LineCacheDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A row lower than the font's lines, as compact rows are, is painted in a
    // font small enough for its whole text to show, descenders and
    // underscores included.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LineSize {
        qreal width = 0; // the widest of its wrapped lines
        qreal height = 0;
    };
    // The lines laid out at one wrapping width, and what the style adds around them.
    struct Measures {
        QHash<QString, LineSize> lines;
        QSize margins;
        bool has_margins = false;
    };

    // Lines laid out together on the pool's threads, and on the GUI thread once it
    // needs them.
    struct Batch {
        int line_width = 0;
        QStringList lines;
        std::vector<LineSize> sizes;
        std::atomic<qsizetype> next { 0 };
        int helpers = 0; // pool threads still at work on it; under m_helpers_mutex
    };

    void forgetAll() const;
    // Forgets every size, for the style and the font of option.
    void startAfresh(
        const QStyleOptionViewItem& option, const QModelIndex& index, const QStyle* style) const;
    // The size of text's lines at line_width; *first_line becomes its first.
    QSize textSize(const QStyleOptionViewItem& option, const QModelIndex& index,
        const QString& text, Measures& measures, const Measures& unwrapped, int line_width,
        QStringView* first_line) const;
    const LineSize* find(const Measures& measures, const Measures& unwrapped, QStringView line,
        int line_width) const;
    LineSize measure(
        Measures& measures, const Measures& unwrapped, QStringView line, int line_width) const;
    void measureAhead(const QStyleOptionViewItem& option, const QModelIndex& index,
        QStringView line, int line_width) const;
    QStringList unmeasuredLines(const QModelIndex& index, int first_row, int* end_row,
        const QLocale& locale, int line_width) const;
    void startBatch(QStringList lines, int line_width) const;
    void finishBatch() const;
    void abandonBatch() const;
    void waitForHelpers() const;
    static void layOutBatch(Batch& batch, const QFont& font);
    static LineSize layOut(const QString& line, const QFont& font, int line_width);
    void remember(Measures& measures, const QString& line, LineSize size) const;

    // The font last fitted into a low row, for the font and the height it was fitted for.
    mutable QFont m_low_font_for;
    mutable int m_low_height = 0;
    mutable QFont m_low_font;
    mutable int m_font_height = 0; // of m_low_font_for

    // Everything measured depends on the font and the style sheet as well.
    mutable QFont m_font;
    mutable const QStyle* m_style = nullptr;
    mutable qreal m_overhang = 0;
    mutable int m_text_margin = 0;
    // By line width; a node-based map, so that a reference survives another insertion.
    mutable std::unordered_map<int, Measures> m_by_width;
    // The lines of the rows below the ones being sized; it outlives the pool's work.
    mutable std::unique_ptr<Batch> m_batch;
    // Lays lines out beside the GUI thread; its threads keep their font engines.
    // Outlive the pool, whose threads use them to the end.
    mutable std::mutex m_helpers_mutex;
    mutable std::condition_variable m_helpers_done;
    mutable QThreadPool m_pool;
};
