#pragma once

#include <QObject>
#include <QSize>

class MainWindow;
class QWidget;

// Keeps the main window within the screen it is on. The window opens at the
// size it was given where the screen's available area holds it, frame and all,
// and at that area's size where it does not. The results view's 1000 pixels of
// width and the App Settings spacer row's 500 pixels of height give way only as
// far as it takes for the window to shrink to 1280 x 720, or to the screen's
// available area where that is smaller; they are fitted again whenever the
// window's contents change size (a language switch, the style sheet) and when
// the window moves to another screen.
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
    void fitGeometry();

    MainWindow* m_window;
    QWidget* m_central;
    bool m_shown = false;
};
