#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractItemView;

// One document's picture at one size: fitted into side × side pixels.
struct PictureKey {
    QByteArray path; // as the file system spells it (kPathRole)
    int side = 0;

    bool operator==(const PictureKey& other) const
    {
        return side == other.side && path == other.path;
    }
};

inline size_t qHash(const PictureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.side);
}

// The pictures the views of the results show: read on workers, a few at a
// time, and kept up to a bound, costed by their pixels.
//
// Each view says what it wants read, most wanted first: the rows on screen,
// then those about to come into view. A wish replaces that view's last one, so
// that rows scrolled away are dropped before anything is read for them; a read
// already under way finishes and is kept.
class PictureCache final : public QObject {
    Q_OBJECT

public:
    // What was read of a document at one size.
    struct Picture {
        QPixmap pixmap; // fitted into side × side; null when there is none
        const char* missing = nullptr; // then: the source text of why
    };

    // Kibibytes of pictures kept: several screens of the largest grid, and
    // thousands of the Preview column's small ones.
    static constexpr qsizetype kDefaultKiB = qsizetype { 48 } * 1024;
    // Reads under way at once: the workers are shared with the work the user
    // waits for, which then waits for one picture at most.
    static constexpr int kReadsAtOnce = 2;

    explicit PictureCache(QObject* parent = nullptr, qsizetype kept_kib = kDefaultKiB);

    // The picture kept for key, or none when it has not been read (or was let go).
    const Picture* find(const PictureKey& key) const { return m_kept.object(key); }

    // What client wants read now, most wanted first, in place of what it
    // wanted before. Keys kept already are passed over.
    void want(const QObject* client, std::vector<PictureKey> keys);
    // client wants nothing any more.
    void forget(const QObject* client);

    // Whether reads are under way or waiting.
    bool busy() const { return !m_reading.isEmpty() || hasWaiting(); }
    // Whether key is being read, or is wanted and waits to be.
    bool wanted(const PictureKey& key) const;
    int keptCount() const { return static_cast<int>(m_kept.count()); }
    qsizetype keptKiB() const { return m_kept.totalCost(); }
    qsizetype boundKiB() const { return m_kept.maxCost(); }

    // The text of why a document has no picture, in the language in force.
    static QString missingText(const Picture& picture);

    // Runs on the worker before each read, given the document's path; tests
    // hold reads back with it. An empty function removes it.
    using ReadHook = std::function<void(const std::string&)>;
    static void setReadHook(ReadHook hook);

signals:
    // A picture was read and is kept.
    void pictureRead(const QByteArray& path, int side);

private:
    struct Read {
        QImage image;
        const char* missing = nullptr;
    };

    // On a worker.
    static Read read(const PictureKey& key);
    void readDone(const PictureKey& key, const Read& read);
    void startReads();
    bool hasWaiting() const;
    // Takes the most wanted key that is neither kept nor being read; false when none waits.
    bool takeNext(PictureKey* key);

    mutable QCache<PictureKey, Picture> m_kept;
    // By client, what it wants read, most wanted first.
    std::vector<std::pair<const QObject*, std::vector<PictureKey>>> m_wanted;
    QHash<PictureKey, bool> m_reading;
};

// Keeps a cache told what one item view wants read: the pictures of its items
// on screen, then of those a screen ahead and behind, as the view scrolls, is
// resized or shown, and updates an item when its picture comes. The view owns
// it.
class PictureFeed final : public QObject {
    Q_OBJECT

public:
    // A picture one item shows.
    struct Item {
        int row = 0;
        int column = 0;
        int side = 0;
    };
    // The items on screen, then those about to come into view, most wanted first.
    using Wanted = std::function<std::vector<Item>()>;

    PictureFeed(QAbstractItemView* view, PictureCache* cache, Wanted wanted);

    PictureCache* cache() const { return m_cache; }
    // Works out what is wanted once the event loop turns: a delegate calls it
    // when it paints an item whose picture has not come.
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void pictureRead(const QByteArray& path, int side);

    QAbstractItemView* m_view;
    QPointer<PictureCache> m_cache;
    Wanted m_wanted;
    // Where the pictures last wanted show, to update them when they come.
    QHash<PictureKey, std::pair<int, int>> m_shown_at;
    QTimer m_timer;
};
