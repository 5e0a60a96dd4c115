#pragma once

#include "widgets/new_widgets.h"

#include <QMainWindow>

#include <memory>

class CreateResultsMenu;

// The program's only window: the results panel on the left, the tab widget
// with the Filters and App Settings pages on the right.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    CreateResultsMenu* results_menu;
    std::unique_ptr<NewTab> file_tab;
    std::unique_ptr<NewTab> app_settings_tab;
};
