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

QMargins ownFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

} // namespace

QMargins knownFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    const QWidget* owner = window->parentWidget();
    if ((handle == nullptr || !handle->isExposed()) && owner != nullptr)
        return ownFrame(owner->window());
    return ownFrame(window);
}

void fitOnScreen(QWidget* window, const QMargins& frame)
{
    if ((window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        != 0)
        return;
    const QRect available = window->screen()->availableGeometry().marginsRemoved(frame);
    const QRect before = window->geometry();
    QRect placed = before;
    placed.setSize(placed.size().boundedTo(available.size()).expandedTo(window->minimumSize()));
    const QWindow* handle = window->windowHandle();
    if (!window->testAttribute(Qt::WA_Moved) && (handle == nullptr || !handle->isExposed())) {
        // Where it goes is the window manager's choice, made when it maps the
        // window; a move now would make it the program's.
        if (placed.size() != before.size())
            window->resize(placed.size());
        return;
    }
    placed.moveLeft(std::clamp(placed.left(), available.left(),
        std::max(available.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), available.top(),
        std::max(available.top(), available.bottom() + 1 - placed.height())));
    if (placed != before)
        window->setGeometry(placed);
}

FrameFit::FrameFit(QWidget* window, Fit fit, QObject* parent)
    : QObject(parent != nullptr ? parent : window), m_window(window), m_fit(std::move(fit))
{
    window->installEventFilter(this);
}

bool FrameFit::eventFilter(QObject* watched, QEvent* event)
{
    // Told apart by address alone: the window sends events while it is being
    // destroyed, when it is no longer what it was.
    if (watched == m_window) {
        if (event->type() == QEvent::Show) {
            // The native window exists now, with its screen; a window manager
            // frames it once it is mapped, after this.
            if (m_handle != m_window->windowHandle()) {
                if (m_handle != nullptr)
                    m_handle->removeEventFilter(this);
                m_handle = m_window->windowHandle();
                m_handle->installEventFilter(this);
            }
            m_exposed = false;
            fit();
        } else if (event->type() == QEvent::Hide) {
            m_fitted.reset();
        }
    } else if (watched == m_handle && m_fitted) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose && !m_exposed && m_handle->isExposed()) {
            // Mapped: a window manager has framed and placed the window by now.
            m_exposed = true;
            fit();
        } else if ((type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)
            && m_exposed && knownFrame(m_window) != *m_fitted) {
            fit();
        }
    }
    return false;
}

void FrameFit::fit()
{
    m_fitted = knownFrame(m_window);
    m_fit(*m_fitted);
}

ScreenFit::ScreenFit(MainWindow* window)
    : QObject(window), m_window(window), m_central(window->centralWidget())
{
    // The central widget lays itself out before the window takes its minimum
    // size from it: fitting here keeps the window from growing past the
    // screen for a moment when its contents grow.
    m_central->installEventFilter(this);
    window->installEventFilter(this);
    new FrameFit(
        window,
        [this](const QMargins& frame) {
            fitMinimums();
            fitOnScreen(m_window, frame);
        },
        this);
    fitMinimums();
    fitOnScreen(window, knownFrame(window));
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // Told apart by address alone, as in FrameFit.
    if (watched == m_central && event->type() == QEvent::LayoutRequest) {
        fitMinimums();
    } else if (watched == m_window && event->type() == QEvent::Show) {
        m_window->removeEventFilter(this);
        connect(m_window->windowHandle(), &QWindow::screenChanged, this, &ScreenFit::fitMinimums);
    }
    return false;
}

QSize ScreenFit::room() const
{
    const QRect available = m_window->screen()->availableGeometry();
    return kSmallestWindow.boundedTo(available.marginsRemoved(knownFrame(m_window)).size());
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
    const QSize minimum(between.width() + panel_minimum.width() + tabs_minimum.width(),
        between.height() + std::max(panel_minimum.height(), tabs_minimum.height()));
    if (minimum == m_window->minimumSize())
        return;
    m_window->setMinimumSize(minimum);
    // A window that has grown to its new minimum may reach past the screen.
    if (m_window->isVisible())
        fitOnScreen(m_window, knownFrame(m_window));
}
