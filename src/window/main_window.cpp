/*
 * Builds the main window and turns a dropped folder into a survey. The constructor puts the
 * results panel beside the tabs, then sets up the status bar, which needs the panel's results
 * field. Shortcuts and drops both end in calls on results_menu. The two drag handlers share
 * droppedFolder, so what is accepted on entering is judged by the same rule on dropping.
 */
#include "window/main_window.h"

#include "app/translator.h"
#include "pages/create_apps_settings_tab.h"
#include "pages/create_file_filter_tab.h"
#include "window/check_choice.h"
#include "window/create_results_menu.h"
#include "window/results_status.h"
#include "window/screen_fit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

MainWindow::MainWindow()
{
    setWindowTitle(translate("Stratavue"));
    setGeometry(0, 0, 1500, 800);

    auto* central_grid = new QGridLayout;
    auto* central_widget = new QWidget;
    central_widget->setLayout(central_grid);
    setCentralWidget(central_widget);

    auto* tab_widget = new QTabWidget;

    results_menu = new CreateResultsMenu;

    auto* filter_page = new CreateFileFilterTab;
    file_tab = std::make_unique<NewTab>(WidgetParameters()
                                            .tabLayout(central_grid)
                                            .widgetText(N_("Filters"))
                                            .createTab(filter_page)
                                            .tabsWidget(tab_widget));

    auto* settings_page = new CreateAppsSettingsTab;
    app_settings_tab = std::make_unique<NewTab>(WidgetParameters()
                                                    .tabLayout(central_grid)
                                                    .widgetText(N_("App Settings"))
                                                    .createTab(settings_page)
                                                    .tabsWidget(tab_widget));

    // The panel is a layout; adding it here makes it a child of the grid, which then owns it.
    central_grid->addLayout(results_menu, 0, 0);
    central_grid->addWidget(tab_widget, 0, 1);

    results_status = new ResultsStatus(statusBar(), results_menu->results_field->widget());
    // An empty string means that nothing went wrong; any other text is shown to the user, and
    // start-up goes on.
    if (const QString fault = checking::restore(); !fault.isEmpty())
        results_status->tell(fault);
    results_status->refresh();

    setAcceptDrops(true);
    // results_menu is the context object of both shortcuts, so their connections end when it is
    // destroyed.
    new QShortcut(QKeySequence::Open, this, results_menu, &CreateResultsMenu::getFolder);
    new QShortcut(QKeySequence(Qt::Key_F5), this, results_menu, &CreateResultsMenu::launch);

    new ScreenFit(this);
}

MainWindow::~MainWindow() = default;

namespace {

// The folder a drag brings: one local path, taken as a folder. Whether it is
// one is not asked of the file system here: a survey of anything else finds
// nothing and says so.
QString droppedFolder(const QMimeData* data)
{
    // Several items at once are refused, as there is only one current folder to set.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().constFirst();
    // A web address dragged from a browser is not local and gives an empty string, which both
    // handlers take as a refusal.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here, Qt does not deliver the drop to dropEvent.
    if (!droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty())
        return;
    event->acceptProposedAction();
    // Set at once, while the launch waits in the event queue, so the folder is in place by the
    // time launch runs.
    results_menu->setFolder(folder);
    // After the drop has ended: the survey's own dialogs would otherwise run
    // inside the drag.
    QMetaObject::invokeMethod(results_menu, &CreateResultsMenu::launch, Qt::QueuedConnection);
}
