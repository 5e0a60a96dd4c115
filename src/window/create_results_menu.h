#pragma once

#include "widgets/new_widgets.h"

#include <QGridLayout>

#include <memory>

class ResultsViewActions;

// The results panel: the folder label, "Select Folder", "Launch" and the
// results view, laid out as a grid nested into the main window.
class CreateResultsMenu final : public QGridLayout {
    Q_OBJECT

public:
    CreateResultsMenu();
    ~CreateResultsMenu() override;

    // Asks for a folder; its path (empty when cancelled) becomes the folder
    // that "Launch" scans, for this run only. The dialog opens at the folder
    // chosen last, in this run or an earlier one.
    void getFolder();
    // folder becomes the folder that "Launch" scans, as when the dialog chose it.
    void setFolder(const QString& folder);
    // What "Launch" does: a survey by the analysis in force now.
    void launch();

    // Lowers the results view's minimum width, never above its 1000 pixels, as
    // far as it takes for the view to fit panel_width, and raises it again as
    // far as panel_width allows.
    void fitViewTo(int panel_width);

    std::unique_ptr<NewLabel> choose_folder_ui;
    std::unique_ptr<NewPushButton> openfolder_ui;
    std::unique_ptr<NewPushButton> launchapp_ui;
    std::unique_ptr<NewTableView> results_field;
    // Selection, opening, copying, export and sorting of the results view.
    std::unique_ptr<ResultsViewActions> results_actions;
};
