/*
 * Builds the window in one pass: the results panel goes into the left cell of a grid, a tab widget
 * with two pages into the right one, and a helper then fits the window to the screen. The pieces
 * the helper reads are kept as members.
 */
#include "window/main_window.h"

#include "app/translator.h"
#include "pages/create_apps_settings_tab.h"
#include "pages/create_file_filter_tab.h"
#include "window/create_results_menu.h"
#include "window/screen_fit.h"

#include <QGridLayout>
#include <QTabWidget>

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

    // ScreenFit looks these two up by grid cell, so the positions must stay (0, 0) and (0, 1).
    central_grid->addLayout(results_menu, 0, 0);
    central_grid->addWidget(tab_widget, 0, 1);

    // Comes last because its constructor already reads the grid cells, results_menu and both tabs.
    // The window is its parent and deletes it.
    new ScreenFit(this);
}

MainWindow::~MainWindow() = default;
