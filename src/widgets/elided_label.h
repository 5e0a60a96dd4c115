#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QContextMenuEvent;
class QKeyEvent;
class QPaintEvent;

// A label for one value that may be longer than the room it gets, such as a
// folder's path: it shows as much as fits, with an ellipsis where the rest is
// left out, and never widens its window. Its text is always the whole value,
// which its tooltip shows, screen readers read, and "Copy" in its menu (or
// Ctrl+C once clicked) puts on the clipboard.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    // mode: where the ellipsis goes (the middle keeps both ends of a path).
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    // Shows value, with the whole of it in the tooltip.
    void setValue(const QString& value);
    // The text as drawn at the label's present width.
    QString shownText() const;

    // Any width down to the ellipsis alone.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copy() const;

    Qt::TextElideMode m_mode;
};
