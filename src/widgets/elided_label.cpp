/*
 * Draws a label's text shortened to the current width while the stored text stays whole. Each
 * paint works the shortened form out anew, so a resize leaves nothing stale; menu and copy key
 * both take the stored text.
 */
#include "widgets/elided_label.h"

#include "app/translator.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    // A name or path is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Set after the interaction flags, because QLabel changes the focus policy along with them;
    // without click focus no Ctrl+C would reach keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
}

void ElidedLabel::setValue(const QString& value)
{
    setText(value);
    setToolTip(value);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    // With an ellipsis 12 wide and margins of 2 each side, a label 300 wide asks for 16, one 9
    // wide for 9.
    return { std::min(whole.width(), ellipsis + margins.left() + margins.right()), whole.height() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
        isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The menu lives only while open, so outside it keyPressEvent answers the same key.
    menu.addAction(translate("Copy"), this, &ElidedLabel::copy)->setShortcut(QKeySequence::Copy);
    menu.exec(event->globalPos());
}

void ElidedLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedLabel::copy() const
{
    QApplication::clipboard()->setText(text());
}
