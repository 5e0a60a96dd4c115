#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <unordered_map>

class QStyle;

// Sizes cells exactly as QStyledItemDelegate does, but lays out each line of a
// cell's text only once. Laying out text is nearly all that sizing a view to its
// contents costs, and a results cell lists a document's layer names one per line:
// the same names ("Background", "Layer 1", "背景") recur in thousands of rows,
// and without the cache every row would shape each of them again.
class LineCacheDelegate final : public QStyledItemDelegate {
public:
    explicit LineCacheDelegate(QWidget* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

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

    void forgetAll() const;
    const LineSize* find(const Measures& measures, const Measures& unwrapped, QStringView line,
        int line_width) const;
    LineSize measure(
        Measures& measures, const Measures& unwrapped, QStringView line, int line_width) const;
    void measureAhead(Measures& measures, const Measures& unwrapped,
        const QStyleOptionViewItem& option, const QModelIndex& index, int line_width) const;
    static LineSize layOut(const QString& line, const QFont& font, int line_width);
    void remember(Measures& measures, const QString& line, LineSize size) const;

    // Everything measured depends on the font and the style sheet as well.
    mutable QFont m_font;
    mutable const QStyle* m_style = nullptr;
    mutable qreal m_overhang = 0;
    mutable int m_text_margin = 0;
    // By line width; a node-based map, so that a reference survives another insertion.
    mutable std::unordered_map<int, Measures> m_by_width;
    // Lays lines out beside the GUI thread; its threads keep their font engines.
    mutable QThreadPool m_pool;
};
