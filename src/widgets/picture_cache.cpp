/*
 * Reads document pictures on workers, keeps them in a cache bounded by cost, and tells that cache
 * what an item view needs. A feed's schedule() leads through its timer to refresh(), whose keys go
 * to want(); startReads() hands them to read() on a worker, and readDone() stores the result,
 * emits pictureRead so that the feed repaints the cell, and starts the next read. A key is in
 * m_reading during its read, and both that and m_kept are checked before a read starts, so that no
 * key is read twice at once.
 */
#include "widgets/picture_cache.h"

#include "analysis/item_roles.h"
#include "analysis/psd_preview.h"
#include "app/background.h"
#include "app/translator.h"
#include "widgets/preview_tooltip.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

PictureCache::ReadHook& readHook()
{
    // Made at first use, whichever thread comes first. Workers look at it without a lock, so it
    // has to be set while no read runs.
    static PictureCache::ReadHook hook;
    return hook;
}

// Returns source text, not a translation: the literals live as long as the program, so a Picture
// can hold the bare pointer, and missingText() translates it when it is shown.
const char* absenceText(stratavue::psd::Preview::Absence absence)
{
    using Absence = stratavue::psd::Preview::Absence;
    switch (absence) {
    case Absence::Unreadable:
        return N_("Cannot be read");
    case Absence::NoComposite:
        return N_("No thumbnail, composite not stored");
    case Absence::UnsupportedComposite:
        return N_("No thumbnail, composite cannot be shown");
    case Absence::DamagedComposite:
        return N_("No thumbnail, composite damaged");
    }
    return N_("Cannot be read");
}

// Pixels cost four bytes each on screen.
qsizetype costKiB(const QPixmap& pixmap)
{
    // The 1 gives a null pixmap a cost too, so that documents without a picture also count against
    // the bound. A 256 × 256 picture costs 1 + 256 * 256 * 4 / 1024 = 257.
    return 1 + qsizetype { pixmap.width() } * pixmap.height() * 4 / 1024;
}

} // namespace

PictureCache::PictureCache(QObject* parent, qsizetype kept_kib) : QObject(parent), m_kept(kept_kib)
{
}

void PictureCache::setReadHook(ReadHook hook)
{
    readHook() = std::move(hook);
}

QString PictureCache::missingText(const Picture& picture)
{
    return picture.missing != nullptr ? translate(picture.missing) : QString();
}

void PictureCache::want(const QObject* client, std::vector<PictureKey> keys)
{
    // client is only compared by address, never dereferenced. A known client keeps its place in
    // the turn order; a new one goes to the end.
    const auto found = std::find_if(m_wanted.begin(), m_wanted.end(),
        [client](const auto& wanted) { return wanted.first == client; });
    if (found != m_wanted.end())
        found->second = std::move(keys);
    else
        m_wanted.emplace_back(client, std::move(keys));
    startReads();
}

void PictureCache::forget(const QObject* client)
{
    m_wanted.erase(std::remove_if(m_wanted.begin(), m_wanted.end(),
                       [client](const auto& wanted) { return wanted.first == client; }),
        m_wanted.end());
}

bool PictureCache::wanted(const PictureKey& key) const
{
    if (m_reading.contains(key))
        return true;
    return std::any_of(m_wanted.begin(), m_wanted.end(), [&key](const auto& wanted) {
        return std::find(wanted.second.begin(), wanted.second.end(), key) != wanted.second.end();
    });
}

bool PictureCache::hasWaiting() const
{
    for (const auto& [client, keys] : m_wanted) {
        for (const PictureKey& key : keys) {
            if (!m_kept.contains(key) && !m_reading.contains(key))
                return true;
        }
    }
    return false;
}

bool PictureCache::takeNext(PictureKey* key)
{
    // The clients take turns, so that one view's long wish never starves another's.
    for (std::size_t turn = 0; turn < m_wanted.size(); ++turn) {
        std::vector<PictureKey>& keys = m_wanted[turn].second;
        const auto next = std::find_if(keys.begin(), keys.end(), [this](const PictureKey& wanted) {
            return !m_kept.contains(wanted) && !m_reading.contains(wanted);
        });
        if (next == keys.end()) {
            keys.clear();
            continue;
        }
        *key = *next;
        keys.erase(keys.begin(), next + 1);
        // Moves the client just served to the end, behind those passed over. With clients A, B, C
        // and a key found at turn 1, the order becomes C, A, B.
        std::rotate(m_wanted.begin(), m_wanted.begin() + static_cast<std::ptrdiff_t>(turn) + 1,
            m_wanted.end());
        return true;
    }
    return false;
}

void PictureCache::startReads()
{
    PictureKey key;
    while (m_reading.size() < kReadsAtOnce && takeNext(&key)) {
        // Marked before the next takeNext(), which could otherwise pick the same key from another
        // client's wish.
        m_reading.insert(key, true);
        // Both lambdas copy key, because the loop overwrites it while the read may still be under
        // way.
        background::run(
            this, [key] { return read(key); },
            [this, key](const Read& result) { readDone(key, result); });
    }
}

PictureCache::Read PictureCache::read(const PictureKey& key)
{
    if (const ReadHook& hook = readHook())
        hook(key.path.toStdString());
    const auto side = static_cast<std::uint32_t>(key.side);
    const stratavue::psd::Preview preview
        = stratavue::psd::readPreview(key.path.toStdString(), side);
    if (!preview.ok())
        return { {}, absenceText(preview.absence) };
    QImage image = PreviewToolTip::picture(preview, key.side);
    if (image.isNull())
        return { {}, N_("Thumbnail cannot be decoded") };
    // Drawn as it is, without a conversion at each paint.
    return { std::move(image).convertToFormat(QImage::Format_RGB32), nullptr };
}

void PictureCache::readDone(const PictureKey& key, const Read& read)
{
    // The key leaves m_reading and the picture is kept before the signal goes out, so that whoever
    // answers it finds the picture and room for another read.
    m_reading.remove(key);
    auto* picture = new Picture { QPixmap::fromImage(read.image), read.missing };
    // The cache owns picture from here and deletes it at once if it costs more than the whole
    // bound, so it is not used after this line.
    m_kept.insert(key, picture, costKiB(picture->pixmap));
    emit pictureRead(key.path, key.side);
    startReads();
}

PictureFeed::PictureFeed(QAbstractItemView* view, PictureCache* cache, Wanted wanted)
    : QObject(view), m_view(view), m_cache(cache), m_wanted(std::move(wanted))
{
    m_timer.setSingleShot(true);
    // Fires once control is back in the event loop, so a burst of scrolls and paints ends in one
    // refresh().
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PictureFeed::refresh);
    connect(cache, &PictureCache::pictureRead, this, &PictureFeed::pictureRead);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &PictureFeed::schedule);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PictureFeed::schedule);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void PictureFeed::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

bool PictureFeed::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // Nothing is read for a view out of sight.
        if (watched == m_view && m_cache != nullptr) {
            m_timer.stop();
            // A read under way may still end while the view is hidden; with no places recorded,
            // pictureRead() then updates nothing.
            m_shown_at.clear();
            m_cache->forget(this);
        }
        break;
    case QEvent::Show:
    case QEvent::Resize:
        schedule();
        break;
    default:
        break;
    }
    return false;
}

void PictureFeed::refresh()
{
    if (m_cache == nullptr || !m_view->isVisible() || m_view->model() == nullptr)
        return;
    const QAbstractItemModel* model = m_view->model();
    m_shown_at.clear();
    std::vector<PictureKey> keys;
    for (const Item& item : m_wanted()) {
        const QModelIndex index = model->index(item.row, item.column);
        PictureKey key { index.data(kPathRole).toByteArray(), item.side };
        if (key.path.isEmpty())
            continue;
        // Recorded for kept pictures too, since one may be let go and read again while its item is
        // still shown.
        m_shown_at.insert(key, { item.row, item.column });
        if (m_cache->find(key) == nullptr)
            keys.push_back(std::move(key));
    }
    // Sent even when empty, which drops the reads still waiting from the last wish.
    m_cache->want(this, std::move(keys));
}

void PictureFeed::pictureRead(const QByteArray& path, int side)
{
    const auto shown = m_shown_at.constFind(PictureKey { path, side });
    if (shown == m_shown_at.constEnd() || m_view->model() == nullptr)
        return;
    m_view->viewport()->update(
        m_view->visualRect(m_view->model()->index(shown->first, shown->second)));
}
