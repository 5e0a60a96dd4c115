#include "window/create_results_menu.h"

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "widgets/results_grid.h"
#include "widgets/table_view.h"
#include "window/dialog_start.h"
#include "window/results_pictures.h"
#include "window/results_view_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace {

// The width the results view asks for where the screen leaves room for it.
constexpr int kResultsViewWidth = 1000;

} // namespace

CreateResultsMenu::CreateResultsMenu()
{
    choose_folder_ui = std::make_unique<NewLabel>(WidgetParameters()
                                                      .tabLayout(this)
                                                      .widgetText(N_("Choose your Folder"))
                                                      .rowNum(0)
                                                      .colNum(0));
    openfolder_ui = std::make_unique<NewPushButton>(
        WidgetParameters().tabLayout(this).widgetText(N_("Select Folder")).rowNum(0).colNum(1));
    connect(openfolder_ui->widget(), &QPushButton::clicked, this, &CreateResultsMenu::getFolder);
    launchapp_ui = std::make_unique<NewPushButton>(
        WidgetParameters().tabLayout(this).widgetText(N_("Launch")).rowNum(0).colNum(2));
    connect(launchapp_ui->widget(), &QPushButton::clicked, this, &CreateResultsMenu::launch);
    results_field = std::make_unique<NewTableView>(WidgetParameters()
                                                       .tabLayout(this)
                                                       .widgetText(QString())
                                                       .rowNum(1)
                                                       .colNum(0)
                                                       .rowSpan(30)
                                                       .colSpan(4));
    results_field->widget()->setMinimumWidth(kResultsViewWidth);
    // Drawn at its full width wherever the window has room for it, also when a
    // small screen has lowered its minimum (fitViewTo).
    static_cast<TableView*>(results_field->widget())->setPreferredWidth(kResultsViewWidth);
    results_actions
        = std::make_unique<ResultsViewActions>(results_field->widget(), results_field->row_sizer);
    // Both looked up when they happen: a language switch replaces the analysis.
    connect(results_actions.get(), &ResultsViewActions::columnsChosen, this,
        [](std::shared_ptr<const stratavue::ResultsTable> table) {
            analyze_image->showColumns(std::move(table));
        });
    connect(results_actions.get(), &ResultsViewActions::clearChosen, this, [] {
        // A new, empty analysis, as a language switch makes one, shown at once.
        analyze_image = std::make_unique<AnalyzeImage>();
        analyze_image->filterremove();
    });
    AnalyzeImage::setModelShownHook([this] { results_actions->modelShown(); });
    // The grid of pictures shows in the table's cell, in its place.
    addWidget(results_actions->pictures()->grid(), 1, 0, 30, 4, Qt::AlignJustify);
    setColumnStretch(0, 3);
    // A long path shows as much of itself as the panel has room for; it never
    // widens the window past the screen.
    choose_folder_ui->widget()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

CreateResultsMenu::~CreateResultsMenu()
{
    AnalyzeImage::setModelShownHook({});
}

void CreateResultsMenu::fitViewTo(int panel_width)
{
    const QMargins margins = contentsMargins();
    const int fitted
        = std::clamp(panel_width - margins.left() - margins.right(), 0, kResultsViewWidth);
    QTableView* view = results_field->widget();
    if (fitted != view->minimumWidth()) {
        view->setMinimumWidth(fitted);
        // The grid shows in the view's place, at the view's width.
        results_actions->pictures()->grid()->setMinimumWidth(fitted);
        // A nested grid keeps its sizes until told; the window's fitting asks
        // for them straight away.
        invalidate();
    }
}

void CreateResultsMenu::launch()
{
    // Looked up at each click: a language switch replaces the analysis.
    analyze_image->run();
}

void CreateResultsMenu::getFolder()
{
    setFolder(QFileDialog::getExistingDirectory(nullptr, QString(),
        answeringFolder(view_settings->lastFolder(ViewSettings::Folder::Surveyed))));
}

void CreateResultsMenu::setFolder(const QString& chosen)
{
    // With the system's own separator (a backslash on Windows), as the walk joins names.
    const QString folder = QDir::toNativeSeparators(chosen);
    setup_settings->current_folder = folder;
    if (!folder.isEmpty()) {
        choose_folder_ui->widget()->setText(folder);
        view_settings->setLastFolder(ViewSettings::Folder::Surveyed, folder);
    } else {
        choose_folder_ui->widget()->setText(translate("Choose your Folder"));
    }
}
