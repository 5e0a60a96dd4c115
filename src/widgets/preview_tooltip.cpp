#include "widgets/preview_tooltip.h"

#include "analysis/item_roles.h"
#include "app/shown_path.h"
#include "app/translator.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QToolTip>

namespace {

// Kibibytes of pictures kept: each is a picture of at most 256 × 256 pixels as
// PNG in rich text, typically 100 to 300 KiB, so some dozens are kept.
constexpr qsizetype kKeptKiB = qsizetype { 16 } * 1024;
// A picture is worth a longer look than the usual tooltip's ten seconds.
constexpr int kShownMilliseconds = 30000;
// A thumbnail's JPEG that declares more pixels than this is not decoded.
constexpr int kMaxJpegSide = 4096;
// Pictures this small are enlarged without smoothing, so their pixels stay sharp.
constexpr int kSharpEnlargement = 64;

PreviewToolTip::ReadHook& readHook()
{
    static PreviewToolTip::ReadHook hook;
    return hook;
}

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

QString italicLine(const char* text)
{
    return QStringLiteral("<p><i>%1</i></p>").arg(translate(text).toHtmlEscaped());
}

} // namespace

PreviewToolTip::PreviewToolTip(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_kept(kKeptKiB)
    , m_reader(this, &PreviewToolTip::readPicture,
          [this](const Wish& wish, const Read& read) { pictureRead(wish, read); })
{
    view->viewport()->installEventFilter(this);
}

void PreviewToolTip::setReadHook(ReadHook hook)
{
    readHook() = std::move(hook);
}

QImage PreviewToolTip::picture(const stratavue::psd::Preview& preview, int side)
{
    using Kind = stratavue::psd::Preview::Kind;
    QImage image;
    if (preview.kind == Kind::Jpeg) {
        image = decodeJpeg(preview.bytes);
        if (preview.bgr)
            image = std::move(image).rgbSwapped();
    } else if (preview.kind == Kind::Rgb) {
        image = QImage(preview.bytes.data(), static_cast<int>(preview.width),
            static_cast<int>(preview.height), static_cast<qsizetype>(preview.width) * 3,
            QImage::Format_RGB888)
                    .copy();
    }
    if (image.isNull())
        return {};
    const bool small = image.width() <= kSharpEnlargement && image.height() <= kSharpEnlargement;
    const bool larger = image.width() < side && image.height() < side;
    return image.scaled(side, side, Qt::KeepAspectRatio,
        small && larger ? Qt::FastTransformation : Qt::SmoothTransformation);
}

PreviewToolTip::Read PreviewToolTip::readPicture(const Wish& wish)
{
    if (const ReadHook& hook = readHook())
        hook(wish.path.toStdString());
    Read read;
    const QFileInfo file(shownPath(wish.path));
    read.exists = file.exists();
    read.stamp = { file.size(), file.lastModified() };
    if (read.exists && wish.known && *wish.known == read.stamp) {
        read.unchanged = true;
        return read;
    }
    const QImage image = picture(stratavue::psd::readPreview(wish.path.toStdString(), kSide));
    if (image.isNull()) {
        read.picture = italicLine(N_("No preview"));
        return read;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    read.picture
        = QStringLiteral("<p><img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\"></p>")
              .arg(QString::fromLatin1(png.toBase64()))
              .arg(image.width())
              .arg(image.height());
    return read;
}

QString PreviewToolTip::toolTipText(const QByteArray& path, const QString& picture)
{
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>")
               .arg(shownPath(path).toHtmlEscaped())
        + picture;
}

void PreviewToolTip::showToolTip(const QString& text)
{
    m_shown = text;
    QToolTip::showText(m_position, text, m_viewport, m_cell, kShownMilliseconds);
}

void PreviewToolTip::pictureRead(const Wish& wish, const Read& read)
{
    QString picture;
    if (read.unchanged) {
        const Kept* kept = m_kept.object(wish.path);
        if (kept == nullptr)
            return;
        picture = kept->picture;
    } else {
        picture = read.picture;
        // A document that is gone is not remembered: it may come back.
        if (read.exists)
            m_kept.insert(
                wish.path, new Kept { read.stamp, picture }, 1 + picture.size() * 2 / 1024);
        else
            m_kept.remove(wish.path);
    }
    // Only while the tooltip still stands over the row it was read for.
    if (!QToolTip::isVisible() || QToolTip::text() != m_shown)
        return;
    const QString text = toolTipText(wish.path, picture);
    if (text != m_shown)
        showToolTip(text);
}

bool PreviewToolTip::eventFilter(QObject* watched, QEvent* event)
{
    // Told apart by address alone: the viewport sends events while the view
    // is being destroyed, when the view can no longer be asked for it.
    if (watched != m_viewport)
        return false;
    if (event->type() == QEvent::Leave) {
        m_reader.forget();
        return false;
    }
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    if (!index.isValid() || index.column() != 0) {
        m_reader.forget();
        return false;
    }
    const QByteArray path = index.data(kPathRole).toByteArray();
    if (path.isEmpty())
        return false;
    m_position = help->globalPos();
    m_cell = m_view->visualRect(index);
    const Kept* kept = m_kept.object(path);
    showToolTip(toolTipText(path, kept != nullptr ? kept->picture : italicLine(N_("Reading…"))));
    m_reader.want({ path, kept != nullptr ? std::optional<Stamp>(kept->stamp) : std::nullopt });
    return true;
}
