#pragma once

#include "widgets/new_widgets.h"

#include <QMainWindow>

#include <memory>

class CreateResultsMenu;
class ResultsStatus;

// The program's only window: the results panel on the left, the tab widget
// with the Filters and App Settings pages on the right.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    CreateResultsMenu* results_menu;
    // The figures of the results, in the status bar.
    ResultsStatus* results_status = nullptr;
    std::unique_ptr<NewTab> file_tab;
    std::unique_ptr<NewTab> app_settings_tab;

protected:
    // A folder dropped on the window becomes the current folder and is surveyed.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
