#pragma once

#include "analysis/psd_preview.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>

class QAbstractItemView;

// The tooltip over a results row's file name: the document's full path and a
// picture of it. The picture is read from the file as it is when the tooltip is
// asked for, never during a survey, and kept for later hovers while the file's
// size and modification time stay the same.
class PreviewToolTip final : public QObject {
    Q_OBJECT

public:
    // The picture fits a square of this side.
    static constexpr int kSide = 256;

    // Watches the view's viewport; the view owns this object.
    explicit PreviewToolTip(QAbstractItemView* view);

    // Rich text: the path, then the picture, or a line saying there is none.
    QString toolTipFor(const QByteArray& native_path);

    // A preview as a picture fitted into kSide × kSide; null when it has none or
    // its JPEG does not decode.
    static QImage picture(const stratavue::psd::Preview& preview);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    // Tooltip texts by path, size and modification time, costed in KiB.
    QCache<QString, QString> m_tool_tips;
};
