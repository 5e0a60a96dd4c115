#include "widgets/line_cache_delegate.h"

#include "widgets/font_of_its_own.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <QThread>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace {

// The line width the style lays unwrapped text out at (Qt's largest fixed-point
// value), so that a line measured here breaks exactly where the style's would.
constexpr int kUnwrappedWidth = INT_MAX / 256;

// Every distinct line costs about a hundred bytes; a tree whose names never repeat
// starts the cache afresh rather than growing it without end.
constexpr qsizetype kMaxCachedLines = 20000;

// The rows below a cell whose unmeasured lines are laid out at once, in parallel.
constexpr int kRowsAhead = 512;
// At most this many lines go into one such batch: the window's thread waits for
// what the pool has not finished of a batch, and one row can start a batch for
// each of its columns after a language switch has emptied the cache, so a batch
// must take no more than a few milliseconds. Rows whose lines did not fit have
// them laid out by a later batch.
constexpr qsizetype kBatchLines = 128;

} // namespace

LineCacheDelegate::LineCacheDelegate(QWidget* view) : QStyledItemDelegate(view)
{
    view->installEventFilter(this);
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    // A thread's first line in a script loads that script's fonts, tens of
    // milliseconds for Japanese: the threads stay as long as the view.
    m_pool.setExpiryTimeout(-1);
}

bool LineCacheDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The base class filters the events of editors; the view's own go on untouched.
    if (watched != parent())
        return QStyledItemDelegate::eventFilter(watched, event);
    // A new style sheet may pad items differently while keeping the same style object.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        forgetAll();
    return false;
}

LineCacheDelegate::~LineCacheDelegate()
{
    abandonBatch();
}

void LineCacheDelegate::forgetAll() const
{
    abandonBatch();
    m_by_width.clear();
    m_style = nullptr;
}

QSize LineCacheDelegate::sizeHint(
    const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only these roles change how a cell is sized, and a cell has a value for few
    // of them: asked for at once, they spare the full item option per cell.
    std::array<QModelRoleData, 5> roles { QModelRoleData(Qt::SizeHintRole),
        QModelRoleData(Qt::FontRole), QModelRoleData(Qt::DecorationRole),
        QModelRoleData(Qt::CheckStateRole), QModelRoleData(Qt::DisplayRole) };
    index.multiData(roles);
    const auto has
        = [](const QModelRoleData& role) { return role.data().isValid() && !role.data().isNull(); };
    if (roles[0].data().isValid())
        return roles[0].data().toSize();
    // A font of its own, an icon or a check box takes part in the layout; such
    // cells, and cells without text, go the usual way.
    if (has(roles[1]) || has(roles[2]) || has(roles[3]) || !has(roles[4]))
        return QStyledItemDelegate::sizeHint(option, index);
    const QString text = displayText(roles[4].data(), option.locale);
    if (text.isEmpty())
        return QStyledItemDelegate::sizeHint(option, index);

    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (style != m_style || option.font != m_font)
        startAfresh(option, index, style);
    const bool wrap = (option.features & QStyleOptionViewItem::WrapText) && option.rect.isValid();
    const int line_width = wrap ? option.rect.width() - 2 * m_text_margin : kUnwrappedWidth;
    // Both tables are looked up once per cell rather than once per line.
    Measures& measures = m_by_width[line_width];
    const Measures& unwrapped = m_by_width[kUnwrappedWidth];
    QStringView first_line;
    const QSize text_size
        = textSize(option, index, text, measures, unwrapped, line_width, &first_line);
    // What the style adds around the text (focus frame, style sheet padding) does not
    // depend on the text, so it is found once per width, by sizing one line both ways.
    if (!measures.has_margins) {
        QStyleOptionViewItem probe = option;
        initStyleOption(&probe, index);
        probe.text = first_line.toString();
        const LineSize line = measure(measures, unwrapped, first_line, line_width);
        const QSize styled
            = style->sizeFromContents(QStyle::CT_ItemViewItem, &probe, QSize(), widget);
        measures.margins
            = styled - QSize(qCeil(line.width) + 2 * m_text_margin, qCeil(line.height));
        measures.has_margins = true;
    }
    return text_size + measures.margins;
}

void LineCacheDelegate::startAfresh(
    const QStyleOptionViewItem& option, const QModelIndex& index, const QStyle* style) const
{
    forgetAll();
    m_style = style;
    m_font = option.font;
    // How far a glyph may reach past its advance at the end of a line.
    m_overhang = QFontMetricsF(m_font).height();
    // The margin the style gives the text of a cell; asking a style sheet costs
    // more than looking up a line.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    m_text_margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, option.widget) + 1;
}

// Lines stack: the text is as wide as its widest line and as high as all of them.
// Sizing rows, at the columns' widths, goes through every row, so the first line
// not measured yet has the lines of the rows below measured with it; sizing
// columns, unwrapped, looks at a few rows only.
QSize LineCacheDelegate::textSize(const QStyleOptionViewItem& option, const QModelIndex& index,
    const QString& text, Measures& measures, const Measures& unwrapped, int line_width,
    QStringView* first_line) const
{
    bool looked_ahead = line_width == kUnwrappedWidth;
    qreal width = 0;
    qreal height = 0;
    for (const QStringView line : QStringView(text).tokenize(QChar(QChar::LineSeparator))) {
        const LineSize* known = find(measures, unwrapped, line, line_width);
        if (known == nullptr && !looked_ahead) {
            measureAhead(option, index, line, line_width);
            looked_ahead = true;
            known = find(measures, unwrapped, line, line_width);
        }
        const LineSize size
            = known != nullptr ? *known : measure(measures, unwrapped, line, line_width);
        width = qMax(width, size.width);
        height += size.height;
        if (first_line->isNull())
            *first_line = line;
    }
    return QSize(qCeil(width) + 2 * m_text_margin, qCeil(height));
}

void LineCacheDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured on the device painted on, whose resolution the style lays the
    // text out at.
    if (option.font != m_low_font_for) {
        m_low_font_for = option.font;
        m_font_height = QFontMetrics(option.font, painter->device()).height();
        m_low_height = 0;
    }
    const int height = option.rect.height();
    if (height >= m_font_height || height <= 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (height != m_low_height) {
        m_low_height = height;
        m_low_font = option.font;
        // From the row's height down until the font's lines fit in it.
        for (int pixels = height; pixels > 1; --pixels) {
            m_low_font.setPixelSize(pixels);
            if (QFontMetrics(m_low_font, painter->device()).height() <= height)
                break;
        }
    }
    QStyleOptionViewItem low = option;
    low.font = m_low_font;
    low.fontMetrics = QFontMetrics(m_low_font, painter->device());
    QStyledItemDelegate::paint(painter, low, index);
}

const LineCacheDelegate::LineSize* LineCacheDelegate::find(
    const Measures& measures, const Measures& unwrapped, QStringView line, int line_width) const
{
    // Looking a line up costs no copy of it.
    const QString key = QString::fromRawData(line.data(), line.size());
    const auto cached = measures.lines.constFind(key);
    if (cached != measures.lines.constEnd())
        return &*cached;
    if (line_width != kUnwrappedWidth) {
        // A line that fits with room to spare wraps nowhere, so its unwrapped size,
        // when known, stands for every width: the rows of a view sized to its columns
        // first lay most of their file names out only once.
        const auto known = unwrapped.lines.constFind(key);
        if (known != unwrapped.lines.constEnd() && known->width + m_overhang < line_width)
            return &*known;
    }
    return nullptr;
}

LineCacheDelegate::LineSize LineCacheDelegate::measure(
    Measures& measures, const Measures& unwrapped, QStringView line, int line_width) const
{
    if (const LineSize* known = find(measures, unwrapped, line, line_width))
        return *known;
    // The cache keeps a copy of its own: the line may borrow the cell's text.
    const QString copy = line.toString();
    const LineSize size = layOut(copy, m_font, line_width);
    remember(measures, copy, size);
    return size;
}

// Views size cells row after row, and most texts of a column never repeat (file
// names). The first line not measured yet has the lines of the rows below it
// laid out at once, on the pool's threads and this one; and while this thread
// sizes those rows, the pool's threads lay out the lines of the rows after them.
// The sizes are the same wherever a line is laid out; only the time differs.
void LineCacheDelegate::measureAhead(const QStyleOptionViewItem& option, const QModelIndex& index,
    QStringView line, int line_width) const
{
    if (m_batch)
        finishBatch();
    const int rows = index.model()->rowCount(index.parent());
    int ahead = std::min(rows, index.row() + kRowsAhead);
    if (find(m_by_width[line_width], m_by_width[kUnwrappedWidth], line, line_width) == nullptr) {
        QStringList lines = unmeasuredLines(index, index.row(), &ahead, option.locale, line_width);
        // A single line costs less laid out here than handed to the pool.
        if (lines.size() < 2)
            return;
        startBatch(std::move(lines), line_width);
        finishBatch();
    }
    int end = std::min(rows, ahead + kRowsAhead);
    startBatch(unmeasuredLines(index, ahead, &end, option.locale, line_width), line_width);
}

// The distinct lines of index's column, from first_row up to *end_row, that
// are not measured at line_width yet; at most kBatchLines of them, and *end_row
// then becomes the row the list stopped before.
QStringList LineCacheDelegate::unmeasuredLines(const QModelIndex& index, int first_row,
    int* end_row, const QLocale& locale, int line_width) const
{
    const Measures& measures = m_by_width[line_width];
    const Measures& unwrapped = m_by_width[kUnwrappedWidth];
    QStringList lines;
    // The lines borrow from the texts, which stay alive while lines are listed.
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(std::max(0, *end_row - first_row)));
    QSet<QStringView> listed;
    for (int row = first_row; row < *end_row; ++row) {
        if (lines.size() >= kBatchLines) {
            *end_row = row;
            break;
        }
        const QVariant value = index.siblingAtRow(row).data(Qt::DisplayRole);
        if (!value.isValid() || value.isNull())
            continue;
        texts.push_back(displayText(value, locale));
        for (const QStringView line :
            QStringView(texts.back()).tokenize(QChar(QChar::LineSeparator))) {
            if (!line.isEmpty() && find(measures, unwrapped, line, line_width) == nullptr
                && !listed.contains(line)) {
                listed.insert(line);
                lines << line.toString();
            }
        }
    }
    return lines;
}

// Hands lines to the pool's threads; finishBatch() takes their sizes.
void LineCacheDelegate::startBatch(QStringList lines, int line_width) const
{
    if (lines.isEmpty())
        return;
    m_batch = std::make_unique<Batch>();
    m_batch->line_width = line_width;
    m_batch->lines = std::move(lines);
    m_batch->sizes.resize(static_cast<std::size_t>(m_batch->lines.size()));
    const int helpers = std::min(m_pool.maxThreadCount(), static_cast<int>(m_batch->lines.size()));
    m_batch->helpers = helpers;
    for (int helper = 0; helper < helpers; ++helper) {
        m_pool.start([this, batch = m_batch.get(), own = fontOfItsOwn(m_font)] {
            layOutBatch(*batch, own);
            {
                const std::lock_guard<std::mutex> lock(m_helpers_mutex);
                --batch->helpers;
            }
            m_helpers_done.notify_all();
        });
    }
}

// Waits for the pool's threads to leave the batch. QThreadPool::waitForDone()
// would also end the threads, and a new thread loads its fonts again, which
// for Japanese takes longer than the window can wait.
void LineCacheDelegate::waitForHelpers() const
{
    std::unique_lock<std::mutex> lock(m_helpers_mutex);
    m_helpers_done.wait(lock, [this] { return m_batch->helpers == 0; });
}

// Lays out what the pool's threads have not started yet, waits for the rest and
// keeps every size.
void LineCacheDelegate::finishBatch() const
{
    layOutBatch(*m_batch, m_font);
    waitForHelpers();
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    Measures& measures = m_by_width[batch->line_width];
    if (measures.lines.size() + batch->lines.size() > kMaxCachedLines)
        measures.lines.clear();
    for (qsizetype line = 0; line < batch->lines.size(); ++line)
        measures.lines.insert(batch->lines.at(line), batch->sizes[static_cast<std::size_t>(line)]);
}

// Lets the pool's threads stop after the line each is laying out.
void LineCacheDelegate::abandonBatch() const
{
    if (!m_batch)
        return;
    m_batch->next = m_batch->lines.size();
    waitForHelpers();
    m_batch.reset();
}

void LineCacheDelegate::layOutBatch(Batch& batch, const QFont& font)
{
    for (qsizetype line = batch.next++; line < batch.lines.size(); line = batch.next++)
        batch.sizes[static_cast<std::size_t>(line)]
            = layOut(batch.lines.at(line), font, batch.line_width);
}

// Lays one line out as the style lays out a cell's text: word wrap at line_width,
// the heights of the wrapped lines added up, the widest of them kept.
LineCacheDelegate::LineSize LineCacheDelegate::layOut(
    const QString& line, const QFont& font, int line_width)
{
    QTextLayout layout(line, font);
    QTextOption text_option;
    text_option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(text_option);
    LineSize size;
    layout.beginLayout();
    for (QTextLine text_line = layout.createLine(); text_line.isValid();
         text_line = layout.createLine()) {
        text_line.setLineWidth(line_width);
        size.height += text_line.height();
        size.width = qMax(size.width, text_line.naturalTextWidth());
    }
    layout.endLayout();
    return size;
}

void LineCacheDelegate::remember(Measures& measures, const QString& line, LineSize size) const
{
    if (measures.lines.size() >= kMaxCachedLines)
        measures.lines.clear();
    measures.lines.insert(line, size);
}
