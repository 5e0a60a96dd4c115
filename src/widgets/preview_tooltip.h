#pragma once

#include "analysis/psd_preview.h"
#include "app/background.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;
class QWidget;

// The tooltip over a results row's file name: the document's full path and a
// picture of it. The picture is read from the file as it is when the tooltip is
// asked for, never during a survey, on a worker: the tooltip says "Reading…"
// until it comes, and a picture that comes once the mouse has left its row is
// dropped. Pictures are kept for later hovers, shown at once and read again
// only when the file's size or modification time has changed.
class PreviewToolTip final : public QObject {
    Q_OBJECT

public:
    // The picture fits a square of this side.
    static constexpr int kSide = 256;

    // Watches the view's viewport; the view owns this object.
    explicit PreviewToolTip(QAbstractItemView* view);

    // A preview as a picture fitted into side × side; null when it has none or
    // its JPEG does not decode.
    static QImage picture(const stratavue::psd::Preview& preview, int side = kSide);

    // Whether a picture is being read.
    bool reading() const { return m_reader.running(); }

    // Runs on the worker before each read, given the document's path; tests
    // hold reads back with it. An empty function removes it.
    using ReadHook = std::function<void(const std::string&)>;
    static void setReadHook(ReadHook hook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A file as it stood when read: its picture is good while these stay.
    struct Stamp {
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const Stamp& other) const
        {
            return size == other.size && modified == other.modified;
        }
    };
    struct Wish {
        QByteArray path;
        std::optional<Stamp> known; // of the picture kept, if any
    };
    struct Read {
        bool exists = false;
        bool unchanged = false; // the picture kept is still the file's
        Stamp stamp;
        QString picture; // rich text: the picture, or a line saying there is none
    };
    struct Kept {
        Stamp stamp;
        QString picture;
    };

    // On a worker.
    static Read readPicture(const Wish& wish);
    void pictureRead(const Wish& wish, const Read& read);
    // Rich text: the path, then the picture part.
    static QString toolTipText(const QByteArray& path, const QString& picture);
    void showToolTip(const QString& text);

    QAbstractItemView* m_view;
    QWidget* m_viewport; // the view's, which this object watches
    // Pictures by path, costed in KiB.
    QCache<QByteArray, Kept> m_kept;
    background::Newest<Wish, Read> m_reader;
    // Where the tooltip shows and what it says, while it is this object's.
    QPoint m_position;
    QRect m_cell;
    QString m_shown;
};
