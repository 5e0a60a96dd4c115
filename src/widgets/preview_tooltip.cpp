/*
 * Answers tooltip requests over an item view with a document's path and an embedded picture of it.
 * The event filter takes the path from the model, and the text is looked up in a cache or built by
 * reading the preview, scaling it and embedding it as PNG. Cache keys include the file's size and
 * modification time, so a changed file misses its old entry.
 */
#include "widgets/preview_tooltip.h"

#include "analysis/results_display_abstract_table.h"
#include "app/shown_path.h"
#include "app/translator.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QToolTip>

namespace {

// Kibibytes of tooltip text kept: each text holds a picture of at most 256 × 256
// pixels as PNG, typically 100 to 300 KiB of text, so some dozens are kept.
constexpr qsizetype kCachedKiB = 16 * 1024;
// A picture is worth a longer look than the usual tooltip's ten seconds.
constexpr int kShownMilliseconds = 30000;
// A thumbnail's JPEG that declares more pixels than this is not decoded.
constexpr int kMaxJpegSide = 4096;
// Pictures this small are enlarged without smoothing, so their pixels stay sharp.
constexpr int kSharpEnlargement = 64;

QImage decodeJpeg(const std::vector<std::uint8_t>& bytes)
{
    // This wraps the bytes without copying them, so they must outlive the reader.
    QByteArray data = QByteArray::fromRawData(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size is checked before the pixels are decoded: a side of 4096 passes, 4097 gives a null
    // image.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxJpegSide || size.height() > kMaxJpegSide)
        return {};
    return reader.read();
}

} // namespace

PreviewToolTip::PreviewToolTip(QAbstractItemView* view)
    : QObject(view), m_view(view), m_tool_tips(kCachedKiB)
{
    view->viewport()->installEventFilter(this);
}

QImage PreviewToolTip::picture(const stratavue::psd::Preview& preview)
{
    using Kind = stratavue::psd::Preview::Kind;
    QImage image;
    if (preview.kind == Kind::Jpeg) {
        image = decodeJpeg(preview.bytes);
        if (preview.bgr)
            image = std::move(image).rgbSwapped();
    } else if (preview.kind == Kind::Rgb) {
        // Rows are packed, so the stride is given: 50 pixels take 150 bytes, where QImage would
        // assume 152. The copy is needed because this constructor only borrows the preview's
        // buffer.
        image = QImage(preview.bytes.data(), static_cast<int>(preview.width),
            static_cast<int>(preview.height), static_cast<qsizetype>(preview.width) * 3,
            QImage::Format_RGB888)
                    .copy();
    }
    if (image.isNull())
        return {};
    // Both sides must be small: 64 × 32 becomes 256 × 128 with hard pixels, while 64 × 65 is
    // smoothed.
    const bool small = image.width() <= kSharpEnlargement && image.height() <= kSharpEnlargement;
    return image.scaled(kSide, kSide, Qt::KeepAspectRatio,
        small ? Qt::FastTransformation : Qt::SmoothTransformation);
}

QString PreviewToolTip::toolTipFor(const QByteArray& native_path)
{
    const QString path = shownPath(native_path);
    const QFileInfo file(path);
    const QString key = QStringLiteral("%1\n%2\n%3")
                            .arg(path)
                            .arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch());
    if (const QString* cached = m_tool_tips.object(key))
        return *cached;

    // Escaping keeps characters such as & and < in a path from being read as markup.
    QString text = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(path.toHtmlEscaped());
    const QImage image
        = picture(stratavue::psd::readPreview(native_path.toStdString(), PreviewToolTip::kSide));
    if (image.isNull()) {
        text += QStringLiteral("<p><i>%1</i></p>").arg(translate("No preview").toHtmlEscaped());
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        text += QStringLiteral(
            "<p><img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\"></p>")
                    .arg(QString::fromLatin1(png.toBase64()))
                    .arg(image.width())
                    .arg(image.height());
    }
    // A document that is gone is not remembered: it may come back.
    if (file.exists())
        m_tool_tips.insert(key, new QString(text), 1 + text.size() * 2 / 1024);
    // The local text is returned because the cache owns its copy, and deletes it at once if its
    // cost exceeds the whole limit.
    return text;
}

bool PreviewToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event comes from the viewport, so its position is already in the coordinates indexAt
    // expects.
    const QModelIndex index = m_view->indexAt(help->pos());
    if (!index.isValid() || index.column() != 0)
        return false;
    const QByteArray path = index.data(ResultsDisplayAbstractTable::kPathRole).toByteArray();
    if (path.isEmpty())
        return false;
    // The rectangle hides the tooltip once the cursor leaves the cell.
    QToolTip::showText(help->globalPos(), toolTipFor(path), m_view->viewport(),
        m_view->visualRect(index), kShownMilliseconds);
    // Consuming the event keeps the view from handling it with a tooltip of its own.
    return true;
}
