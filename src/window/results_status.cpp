/*
 * Keeps the figures in the status bar in step with the global analysis and the view. Nearly
 * everything goes through refresh(), which reads the current state afresh and sets the text,
 * tooltip and visibility of each widget; the analysis calls it through a hook, and clicks call it
 * after they have changed what is shown. The widgets hold no state of their own that matters:
 * which problem or rule is shown is asked of the analysis each time. Selection changes take a
 * shorter path and redo only the count of selected rows.
 */
#include "window/results_status.h"

#include "analysis/analyze_image.h"
#include "analysis/problem_finder.h"
#include "analysis/results_cells.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/translator.h"
#include "window/check_choice.h"
#include "window/unreadable_list.h"

#include <QDir>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {

// How long what an action has done stays in the status bar.
constexpr int kToldMilliseconds = 15000;

QString number(std::size_t value)
{
    return CellTexts::collationLocale().toString(static_cast<qulonglong>(value));
}

// A figure does not widen the window: where the status bar is short of room,
// the last ones are cut.
template <typename Widget> Widget* figure(const char* name)
{
    auto* widget = new Widget;
    widget->setObjectName(QLatin1String(name));
    widget->setMinimumWidth(1);
    // Apart from the next figure, as the status bar's own separators leave none.
    widget->setContentsMargins(6, 0, 6, 0);
    // The widget has no parent yet: the status bar takes ownership when the constructor adds it.
    return widget;
}

// A problem's button, short enough for the status bar to hold several; its
// tooltip gives the problem's whole text.
const char* buttonText(stratavue::psd::Problem problem)
{
    using stratavue::psd::Problem;
    // The texts are only marked for translation here and translated where the button is filled, so
    // a change of language reaches them. With no default case, a compiler can warn of a problem
    // that has no text.
    switch (problem) {
    case Problem::HiddenLayers:
        return N_("Hidden at any depth: %1");
    case Problem::DuplicateNames:
        return N_("Same names side by side: %1");
    case Problem::DuplicateIds:
        return N_("Same layer IDs: %1");
    case Problem::NoComposite:
        return N_("No composite: %1");
    case Problem::EmptyLayers:
        return N_("Empty layers: %1");
    case Problem::MissingLinks:
        return N_("Missing links: %1");
    }
    return "";
}

} // namespace

// Adds the figures in the order they stand in the bar, then hooks into the analysis and fills them
// once. They are permanent widgets because a temporary message hides ordinary ones, and tell()
// must leave the figures in sight.
ResultsStatus::ResultsStatus(QStatusBar* bar, QTableView* view)
    : QObject(bar)
    , m_bar(bar)
    , m_view(view)
    , m_documents(figure<QLabel>("documents"))
    , m_shown(figure<QLabel>("shown"))
    , m_unreadable(figure<QToolButton>("unreadable"))
    , m_passed_over(figure<QLabel>("passed-over"))
    , m_finding(figure<QLabel>("finding-problems"))
    , m_check(figure<QToolButton>("check-against"))
    , m_selected(figure<QLabel>("selected"))
{
    m_unreadable->setAutoRaise(true);
    connect(m_unreadable, &QToolButton::clicked, this, &ResultsStatus::showUnreadable);
    bar->addPermanentWidget(m_documents);
    bar->addPermanentWidget(m_shown);
    bar->addPermanentWidget(m_unreadable);
    bar->addPermanentWidget(m_passed_over);
    bar->addPermanentWidget(m_finding);
    for (const stratavue::psd::Problem problem : stratavue::psd::allProblems()) {
        auto* button = figure<QToolButton>("problem");
        // The general name given by figure() is replaced at once by one made from the problem's
        // id, so each button can be told apart by name.
        button->setObjectName(
            QLatin1String("problem-") + QLatin1String(stratavue::psd::problemId(problem)));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Connected to clicked and not toggled: refreshProblems() calls setChecked() on these
        // buttons, and toggled would send that back here as if the user had clicked.
        connect(button, &QToolButton::clicked, this,
            [this, problem](bool checked) { problemClicked(problem, checked); });
        bar->addPermanentWidget(button);
        m_problems[problem] = button;
    }
    m_check->setAutoRaise(true);
    // The checked look only tells that the rows are narrowed to a rule; refreshRules() sets it
    // from the analysis.
    m_check->setCheckable(true);
    m_check->setPopupMode(QToolButton::InstantPopup);
    m_check->setMenu(new QMenu(m_check));
    // Filled as it opens, with what is known then.
    connect(m_check->menu(), &QMenu::aboutToShow, this, &ResultsStatus::fillCheckMenu);
    bar->addPermanentWidget(m_check);
    bar->addPermanentWidget(m_selected);
    bar->installEventFilter(this);
    // Both hooks capture this object, so they must not outlive it; the destructor empties them.
    AnalyzeImage::setFiguresHook([this] { refresh(); });
    AnalyzeImage::setTellHook([this](const QString& text) { tell(text); });
    // Without this the widgets would show unfilled until the first call from the hook.
    refresh();
}

ResultsStatus::~ResultsStatus()
{
    // The hooks are static and would otherwise call into an object that is gone.
    AnalyzeImage::setFiguresHook({});
    AnalyzeImage::setTellHook({});
}

bool ResultsStatus::eventFilter(QObject* watched, QEvent* event)
{
    // The texts were put into the widgets already translated, so a new language needs them all set
    // again. The event is only watched and still goes on to the bar.
    if (watched == m_bar && event->type() == QEvent::LanguageChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void ResultsStatus::tell(const QString& text)
{
    m_bar->showMessage(text, kToldMilliseconds);
}

// Brings every figure up to date and may be called at any time, also with no analysis or no model,
// when the figures that need them are hidden or empty.
void ResultsStatus::refresh()
{
    // The view gets a new selection with each model it is given.
    if (m_view->selectionModel() != m_selection) {
        // The pointer is a QPointer and turns null if the old selection was deleted along with its
        // connections. One that is still alive has to be let go, or its changes would go on being
        // counted here.
        if (m_selection != nullptr)
            disconnect(m_selection, nullptr, this, nullptr);
        m_selection = m_view->selectionModel();
        if (m_selection != nullptr) {
            connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                &ResultsStatus::refreshSelected);
        }
    }
    refreshDocuments();
    refreshShown();
    refreshProblems();
    refreshRules();
    refreshSelected();
    // The rows' Problems column names the rules broken as they are found.
    if (analyze_image != nullptr && !analyze_image->problems().findings()->rules.empty())
        m_view->viewport()->update();
    if (m_unreadable_list != nullptr)
        m_unreadable_list->refresh();
}

// Shows one of three states: a check of the index in progress, which comes first and needs no
// model; nothing at all; or the full figures for the documents surveyed.
void ResultsStatus::refreshDocuments()
{
    const bool any = analyze_image != nullptr && m_view->model() != nullptr;
    const bool checking = analyze_image != nullptr && analyze_image->checkingIndex();
    m_documents->setVisible(any || checking);
    // Hidden before the early returns below, so that neither figure stays from an earlier survey.
    m_unreadable->setVisible(false);
    m_passed_over->setVisible(false);
    if (checking) {
        m_documents->setText(translate("Checking for changes…"));
        m_documents->setToolTip(QString());
        return;
    }
    if (!any)
        return;
    const std::vector<std::string>& folders = analyze_image->surveyedFolders();
    // The count is of all rows in the table, not only those the filters let through;
    // refreshShown() tells the two apart.
    m_documents->setText(
        translate("Documents: %1 · Folders: %2")
            .arg(number(analyze_image->hashed_data->rowCount()), number(folders.size())));
    QStringList shown_folders;
    for (const std::string& folder : folders)
        shown_folders << QDir::toNativeSeparators(QString::fromStdString(folder));
    const AnalyzeImage::IndexUse& index = analyze_image->indexUse();
    if (index.used) {
        shown_folders << translate("The list is current: %1 unchanged, from the index; %2 read")
                             .arg(number(index.unchanged), number(index.read));
    }
    // Notices are added whether or not the index was used, each on a line of its own after the
    // folders.
    shown_folders << index.notices;
    m_documents->setToolTip(shown_folders.join(QLatin1Char('\n')));

    const std::size_t unreadable = analyze_image->unreadable().size();
    m_unreadable->setVisible(unreadable > 0);
    m_unreadable->setText(translate("Unreadable: %1").arg(number(unreadable)));
    m_unreadable->setToolTip(translate("Show the documents that could not be read, and why"));

    const stratavue::PassedOver passed_over = analyze_image->passedOver();
    // The two counts are added for the label and given apart in the tooltip: 2 ending in .psb and
    // 1 in another case show as 3.
    m_passed_over->setVisible(passed_over.psb + passed_over.other_case > 0);
    m_passed_over->setText(
        translate("Not taken: %1").arg(number(passed_over.psb + passed_over.other_case)));
    m_passed_over->setToolTip(
        translate("Documents ending in .psb: %1\nNames ending in .PSD or .psd in another case: %2\n"
                  "The survey command takes them with --include-psb and --ignore-case.")
            .arg(number(passed_over.psb), number(passed_over.other_case)));
}

void ResultsStatus::refreshShown()
{
    const QAbstractItemModel* model = m_view->model();
    m_shown->setVisible(model != nullptr && analyze_image != nullptr);
    if (model == nullptr || analyze_image == nullptr)
        return;
    // The view's model holds only the rows let through, while hashed_data holds all of them; the
    // difference is what the filters left out.
    const auto shown = static_cast<std::size_t>(model->rowCount());
    const std::size_t all = analyze_image->hashed_data->rowCount();
    const FilterCounts& counts = analyze_image->filterCounts();
    // Past this test shown is less than all, so the unsigned subtraction below cannot wrap round.
    // With 1200 rows and 1000 shown, 200 are left out.
    if (!counts.applied || shown >= all) {
        m_shown->setText(translate("Shown: %1").arg(number(shown)));
        m_shown->setToolTip(counts.applied ? translate("The filters leave no row out.")
                                           : translate("Every row is shown, without filters."));
        return;
    }
    m_shown->setText(translate("Shown: %1 · Left out: %2").arg(number(shown), number(all - shown)));
    // The lines may add up to more than the rows left out: a row that fails both height and width
    // is counted in each, yet left out once.
    QStringList lines { translate("A row is counted under every filter it does not pass.") };
    const auto line = [&](const char* text, FilterCounts::Filter filter) {
        lines << translate(text).arg(number(counts.left_out[filter]));
    };
    line(N_("File name: %1"), FilterCounts::FileName);
    lines << translate("Color mode: %1, of them in modes without a box: %2")
                 .arg(number(counts.left_out[FilterCounts::ColorMode]), number(counts.without_box));
    line(N_("Height: %1"), FilterCounts::Height);
    line(N_("Width: %1"), FilterCounts::Width);
    line(N_("Layer name: %1"), FilterCounts::LayerName);
    line(N_("Hidden layers: %1"), FilterCounts::HiddenLayers);
    // A problem and a rule share the same counter in left_out, so the lines here and below differ
    // only in what they name.
    if (const std::optional<stratavue::psd::Problem> problem = analyze_image->problemShown())
        lines << translate("The problem shown (%1): %2")
                     .arg(translate(stratavue::problemText(*problem)),
                         number(counts.left_out[FilterCounts::Problem]));
    if (const std::optional<std::size_t> rule = analyze_image->ruleShown()) {
        const QStringList& texts = analyze_image->problems().findings()->rule_texts;
        // kAnyRule is not an index into the texts and has to be told apart first. For an index
        // outside the list, value() gives an empty string.
        lines << translate("The rule shown (%1): %2")
                     .arg(*rule == AnalyzeImage::kAnyRule ? translate("Any rule")
                                                          : texts.value(static_cast<int>(*rule)),
                         number(counts.left_out[FilterCounts::Problem]));
    }
    m_shown->setToolTip(lines.join(QLatin1Char('\n')));
}

void ResultsStatus::refreshProblems()
{
    // The finder is used only while a model is shown; without one every count is 0.
    const ProblemFinder* finder = analyze_image != nullptr && m_view->model() != nullptr
        ? &analyze_image->problems()
        : nullptr;
    const std::optional<stratavue::psd::Problem> shown
        = analyze_image != nullptr ? analyze_image->problemShown() : std::nullopt;
    for (const auto& [problem, button] : m_problems) {
        const std::size_t count = finder != nullptr ? finder->count(problem) : 0;
        // The button of the problem shown stays even at a count of 0, as a click on it is how the
        // user gets the other rows back.
        button->setVisible(count > 0 || shown == problem);
        button->setText(translate(buttonText(problem)).arg(number(count)));
        button->setChecked(shown == problem);
        button->setToolTip(translate(stratavue::problemText(problem)) + QLatin1Char('\n')
            + (shown == problem ? translate("Show all the rows the filters let through again")
                                : translate("Show only the rows with this problem")));
    }
    // The figure goes away by itself once the findings cover every row. Until then the counts on
    // the buttons may still grow.
    const bool finding = finder != nullptr && finder->known() < finder->rows();
    m_finding->setVisible(finding);
    if (finding) {
        const bool checking = !finder->findings()->rules.empty();
        m_finding->setText(translate(checking ? N_("Finding problems and checking: %1 of %2")
                                              : N_("Finding problems: %1 of %2"))
                               .arg(number(finder->known()), number(finder->rows())));
    }
}

void ResultsStatus::refreshRules()
{
    // One button, short enough for a crowded status bar: the profile's name
    // is in its tooltip and its menu.
    const QString name = checking::chosenName();
    const ProblemFinder* finder = analyze_image != nullptr && m_view->model() != nullptr
        ? &analyze_image->problems()
        : nullptr;
    // Checking counts as under way once the findings hold rules, even if no row has broken one
    // yet; the label then reads 0.
    const bool checked = finder != nullptr && !finder->findings()->rules.empty();
    const bool shown = analyze_image != nullptr && analyze_image->ruleShown().has_value();
    m_check->setChecked(shown);
    if (!checked) {
        m_check->setText(translate("Check…"));
        // A profile may be chosen while there are no results to check. The tooltip names it then,
        // though the button still only offers a check.
        m_check->setToolTip(name.isEmpty()
                ? translate("Choose a profile of rules to check the documents against")
                : translate("Checked against: %1").arg(name));
        return;
    }
    m_check->setText(
        translate("Breaking rules: %1").arg(number(finder->findings()->broken.size())));
    m_check->setToolTip(translate("Checked against: %1").arg(name) + QLatin1Char('\n')
        + translate("Choose a rule to show only the rows that break it, or another profile"));
}

// Builds the menu anew at each opening: rule entries if there are any rules, then the choice of
// profile, which is offered even without results.
void ResultsStatus::fillCheckMenu()
{
    QMenu* menu = m_check->menu();
    menu->clear();
    menu->setToolTipsVisible(true);
    const ProblemFinder* finder = analyze_image != nullptr && m_view->model() != nullptr
        ? &analyze_image->problems()
        : nullptr;
    if (finder != nullptr && !finder->findings()->rules.empty()) {
        addRuleEntries(menu, *finder);
        menu->addSeparator();
    }
    checking::fillMenu(menu->addMenu(translate("Check Against")), m_view->window());
}

// Lists the rules broken, each entry narrowing the rows to its rule. The caller must have found an
// analysis in force with rules in its findings, as both are used here untested.
void ResultsStatus::addRuleEntries(QMenu* menu, const ProblemFinder& finder)
{
    const Findings& findings = *finder.findings();
    const std::optional<std::size_t> shown = analyze_image->ruleShown();
    // The entries copy this lambda, as they run after this method has returned. For the same
    // reason it tests again that there is an analysis.
    const auto show = [this](std::optional<std::size_t> rule) {
        if (analyze_image != nullptr)
            analyze_image->showRule(rule);
        refresh();
    };
    if (shown) {
        menu->addAction(translate("Show all the rows the filters let through again"), this,
            [show] { show(std::nullopt); });
        menu->addSeparator();
    }
    QAction* any = menu->addAction(translate("Any rule: %1").arg(number(findings.broken.size())),
        this, [show] { show(AnalyzeImage::kAnyRule); });
    any->setCheckable(true);
    any->setChecked(shown == AnalyzeImage::kAnyRule);
    // The number of a rule is its place in rules, rule_texts and rule_profiles alike, and is what
    // showRule() is given. With counts 4, 0 and 1 and no rule shown, the entries are for rules 0
    // and 2, and keep those numbers.
    for (std::size_t rule = 0; rule < findings.rules.size(); ++rule) {
        const std::size_t count = finder.ruleCount(rule);
        // A rule that is being shown keeps its entry at a count of 0, so the menu still tells what
        // the rows are narrowed to.
        if (count == 0 && shown != rule)
            continue;
        const bool error = findings.rules[rule]->severity == stratavue::rules::Severity::Error;
        QAction* action
            = menu->addAction(m_bar->style()->standardIcon(error ? QStyle::SP_MessageBoxCritical
                                                                 : QStyle::SP_MessageBoxWarning),
                translate("%1: %2").arg(
                    number(count), findings.rule_texts.value(static_cast<int>(rule))),
                this, [show, rule] { show(rule); });
        action->setCheckable(true);
        action->setChecked(shown == rule);
        action->setToolTip(
            translate(error ? N_("Error, of %1") : N_("Warning, of %1"))
                .arg(translate(QString::fromStdString(findings.rule_profiles[rule]->name))));
    }
}

void ResultsStatus::refreshSelected()
{
    std::size_t selected = 0;
    if (m_selection != nullptr && m_view->model() != nullptr) {
        // Rows are selected whole: the ranges give them without an index each.
        const int last_column = m_view->model()->columnCount() - 1;
        for (const QItemSelectionRange& range : m_selection->selection()) {
            // With 5 columns, a range over columns 0 to 4 and rows 3 to 7 adds 5. A range that
            // does not reach across all columns adds nothing. This relies on the view selecting by
            // rows.
            if (range.left() == 0 && range.right() == last_column)
                selected += static_cast<std::size_t>(range.height());
        }
    }
    m_selected->setVisible(selected > 0);
    m_selected->setText(translate("Selected: %1").arg(number(selected)));
}

void ResultsStatus::showUnreadable()
{
    // The pointer turns null if the window is deleted, and a new one is then made. It belongs to
    // the main window.
    if (m_unreadable_list == nullptr)
        m_unreadable_list = new UnreadableList(m_view->window());
    m_unreadable_list->refresh();
    m_unreadable_list->show();
    // If the list is already open behind another window, show() alone would not bring it forward.
    m_unreadable_list->raise();
    m_unreadable_list->activateWindow();
}

void ResultsStatus::problemClicked(stratavue::psd::Problem problem, bool checked)
{
    if (analyze_image == nullptr)
        return;
    // checked is the state after the click: pressing the button of the problem shown releases it
    // and asks for no problem at all. The refresh then sets every button from the analysis, which
    // releases the one pressed before.
    analyze_image->showProblem(checked ? std::optional(problem) : std::nullopt);
    refresh();
}
