#include "window/screen_fit.h"

#include "pages/create_apps_settings_tab.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The smallest window the program is laid out for: what a 1920 x 1080 laptop
// screen at 150 % scaling gives a program, the smallest screen in common use.
constexpr QSize kSmallestWindow(1280, 720);

QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
        frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

} // namespace

ScreenFit::ScreenFit(MainWindow* window)
    : QObject(window), m_window(window), m_central(window->centralWidget())
{
    window->installEventFilter(this);
    // The central widget lays itself out before the window takes its minimum
    // size from it: fitting here keeps the window from growing past the
    // screen for a moment when its contents grow.
    m_central->installEventFilter(this);
    fitMinimums();
    fitGeometry();
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // Told apart by address alone: the window sends events while it is being
    // destroyed, when it is no longer a main window.
    if (watched == m_central && event->type() == QEvent::LayoutRequest) {
        fitMinimums();
    } else if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
        // Shown for the first time: the native window exists now, with its
        // frame and its screen.
        m_shown = true;
        connect(m_window->windowHandle(), &QWindow::screenChanged, this, &ScreenFit::fitMinimums);
        fitMinimums();
        fitGeometry();
    }
    return false;
}

QSize ScreenFit::room() const
{
    const QRect available = m_window->screen()->availableGeometry();
    return kSmallestWindow.boundedTo(available.marginsRemoved(frameMargins(m_window)).size());
}

void ScreenFit::fitMinimums()
{
    // The central grid holds the results panel and the tab widget side by side.
    // It learns of a page's new size a few events after the page has it, so
    // its minimum is summed here from the panel's and the tab widget's own,
    // which are always current, and its margins and spacing.
    QWidget* central = m_window->centralWidget();
    auto* central_grid = static_cast<QGridLayout*>(central->layout());
    const QSize grid_minimum = central->minimumSizeHint();
    const QSize panel_known = central_grid->itemAtPosition(0, 0)->minimumSize();
    const QSize tabs_known = central_grid->itemAtPosition(0, 1)->minimumSize();
    const QSize between(grid_minimum.width() - panel_known.width() - tabs_known.width(),
        grid_minimum.height() - std::max(panel_known.height(), tabs_known.height()));

    CreateResultsMenu* panel = m_window->results_menu;
    QTabWidget* tabs = m_window->file_tab->tabs_widget;
    const QSize room = this->room();

    // Across: the tab widget keeps its minimum width, the results view gets the rest.
    panel->fitViewTo(room.width() - between.width() - tabs->minimumSizeHint().width());

    // Down: the taller page sets the tab widget's minimum height, with the tab
    // bar and frame on top of it.
    QWidget* filters = m_window->file_tab->create_tab;
    auto* settings = static_cast<CreateAppsSettingsTab*>(m_window->app_settings_tab->create_tab);
    const int pages
        = std::max(filters->minimumSizeHint().height(), settings->minimumSizeHint().height());
    settings->fitPadTo(
        room.height() - between.height() - (tabs->minimumSizeHint().height() - pages));

    // The window takes its minimum from here, not from its layout, which may
    // not have seen the fitted minimums yet and would meanwhile grow the
    // window past the screen.
    const QSize panel_minimum = panel->minimumSize();
    const QSize tabs_minimum = tabs->minimumSizeHint();
    m_window->setMinimumSize(between.width() + panel_minimum.width() + tabs_minimum.width(),
        between.height() + std::max(panel_minimum.height(), tabs_minimum.height()));
}

void ScreenFit::fitGeometry()
{
    const QMargins frame = frameMargins(m_window);
    const QRect available = m_window->screen()->availableGeometry().marginsRemoved(frame);
    QRect placed = m_window->geometry();
    placed.setSize(placed.size().boundedTo(available.size()).expandedTo(m_window->minimumSize()));
    // Moved only as far as it takes for the whole frame to lie on the screen.
    placed.moveLeft(std::clamp(placed.left(), available.left(),
        std::max(available.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), available.top(),
        std::max(available.top(), available.bottom() + 1 - placed.height())));
    m_window->setGeometry(placed);
}
