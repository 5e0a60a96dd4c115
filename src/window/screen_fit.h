#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class FrameFit;
class MainWindow;
class QWidget;
class QWindow;

// The frame the window system puts around the top-level window, as far as it
// is known. Before a window manager has framed window (it does so only once
// the window is mapped), that of the window it belongs to, whose frame it is
// likely to get; none for a window of its own.
QMargins knownFrame(const QWidget* window);

// Fits window, frame included, into its screen's available area: its size no
// larger than the area less frame and no smaller than its minimum, and moved
// only as far as it takes for the whole frame to lie there. A window that the
// window manager has still to place is only resized; a maximized, full-screen
// or minimized one is the window manager's to place.
void fitOnScreen(QWidget* window, const QMargins& frame);

// Calls fit for a top-level window whenever its frame may have come to lie off
// the screen: at each show, with the frame known then; at the first exposure
// after it, when a window manager has framed the window; and whenever the
// frame changes afterwards (another theme). A move or resize that leaves the
// frame as it was is the user's and is left alone.
class FrameFit final : public QObject {
    Q_OBJECT

public:
    using Fit = std::function<void(const QMargins& frame)>;
    // Lives as long as parent, the window itself when none is given.
    FrameFit(QWidget* window, Fit fit, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* m_window;
    Fit m_fit;
    QPointer<QWindow> m_handle; // the native window of the show, watched
    bool m_exposed = false; // fitted at the first exposure since the show
    std::optional<QMargins> m_fitted; // the frame of the last fit while shown
};

// Keeps the main window within the screen it is on. The window opens at the
// size it was given where the screen's available area holds it, frame and all,
// and at that area's size where it does not. The results view's 1000 pixels of
// width and the App Settings spacer row's 500 pixels of height give way only as
// far as it takes for the window to shrink to 1280 x 720, or to the screen's
// available area where that is smaller; they are fitted again whenever the
// window's contents change size (a language switch, the style sheet), when the
// window moves to another screen and when its frame becomes known, and the
// window is fitted to the screen again whenever they change.
class ScreenFit final : public QObject {
    Q_OBJECT

public:
    explicit ScreenFit(MainWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The largest window, frame not included, that the fitted minimums must allow.
    QSize room() const;
    void fitMinimums();

    MainWindow* m_window;
    QWidget* m_central;
};
