#include "analysis/analyze_image.h"

#include "analysis/check_profiles.h"
#include "analysis/color_modes.h"
#include "analysis/current_settings.h"
#include "analysis/problem_finder.h"
#include "analysis/progress.h"
#include "analysis/record_writers.h"
#include "analysis/release_aside.h"
#include "analysis/results_display_abstract_table.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "index/indexed_reading.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTableView>

#include <algorithm>
#include <utility>

using stratavue::ResultsTable;
namespace psd = stratavue::psd;

namespace {

std::function<void()>& modelShownHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& figuresHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const QString&)>& tellHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// What the person is told of the index, in their language.
QString noticeText(const stratavue::index::Notice& notice)
{
    QString reason = notice.reason == nullptr ? QString() : translate(notice.reason);
    const QString detail = QString::fromStdString(notice.detail);
    if (!detail.isEmpty())
        reason = reason.isEmpty() ? detail : QStringLiteral("%1 (%2)").arg(reason, detail);
    return translate(notice.text)
        .arg(QDir::toNativeSeparators(QString::fromStdString(notice.file)), reason,
            QDir::toNativeSeparators(QString::fromStdString(notice.aside)));
}

std::vector<std::string> utf8(const QStringList& texts)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

void tellStoppedEarly(std::size_t read)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(translate("Survey stopped"));
    box.setText(
        translate("The survey was stopped early, after %1 documents had been read.").arg(read));
    box.exec();
}

// The folder to survey as the walk joins names to it: a folder written with
// '/' on Windows (as config.ini may hold it) would otherwise key the same
// documents apart from the ones a folder dialog's choice gives.
std::string surveyedFolder()
{
    return QDir::toNativeSeparators(setup_settings->current_folder).toStdString();
}

} // namespace

AnalyzeImage::AnalyzeImage()
    : column_names { translate("File Name"), translate("Width in px"), translate("Height in px"),
        translate("Color Mode"), translate("Layer list"), translate("Has hidden layers") }
    , hashed_data(std::make_shared<ResultsTable>(utf8(column_names)))
    , filt_data(std::make_shared<ResultsTable>(utf8(column_names)))
    , m_problems(std::make_unique<ProblemFinder>([] { figuresChanged(); }))
{
    // Colour modes are numbered below ten.
    for (int mode = 0; mode < 10; ++mode) {
        const std::optional<QString> text = colorModeLabel(mode);
        m_row_texts.color_modes.push_back(
            text ? std::optional<std::string>(text->toStdString()) : std::nullopt);
    }
    m_row_texts.yes = translate("Yes").toStdString();
    m_row_texts.no = translate("No").toStdString();
}

AnalyzeImage::~AnalyzeImage()
{
    // A language switch replaces the analysis in the middle of a click.
    releaseAside(std::move(all_psd_files));
    releaseAside(std::shared_ptr<const ResultsTable>(std::move(hashed_data)));
    releaseAside(std::shared_ptr<const ResultsTable>(std::move(filt_data)));
}

void AnalyzeImage::setModelShownHook(std::function<void()> hook)
{
    modelShownHook() = std::move(hook);
}

void AnalyzeImage::setFiguresHook(std::function<void()> hook)
{
    figuresHook() = std::move(hook);
}

void AnalyzeImage::setTellHook(std::function<void(const QString&)> hook)
{
    tellHook() = std::move(hook);
}

void AnalyzeImage::tell(const QString& text)
{
    if (tellHook())
        tellHook()(text);
}

void AnalyzeImage::figuresChanged()
{
    if (figuresHook())
        figuresHook()();
}

void AnalyzeImage::checkAgain()
{
    if (has_been_run)
        m_problems->start(hashed_data, readOptions(), checkProfiles());
    // The rules of the last profile are gone: their rows give way to all the
    // filters let through.
    if (m_rule_shown) {
        m_rule_shown.reset();
        showFiltered();
    }
    figuresChanged();
}

stratavue::PassedOver AnalyzeImage::passedOver() const
{
    stratavue::PassedOver all;
    for (const auto& folder : m_passed_over)
        all += folder.second;
    return all;
}

void AnalyzeImage::findPSDImages(stratavue::DocumentReader& reader, Progress* progress)
{
    walk(surveyedFolder(), reader, progress);
}

void AnalyzeImage::walk(const std::string& top, stratavue::DocumentReader& reader,
    Progress* progress, stratavue::PassedOver* passed_over)
{
    // An earlier walk's list goes aside too: a million paths freed here would
    // hold the walk up.
    releaseAside(std::exchange(all_psd_files, {}));
    // The walk appends a record per document; growing the list moves all of it
    // at once. Room reserved but never written takes no memory, so room for a
    // few million comes first.
    constexpr std::size_t kRecordsReserved = std::size_t { 1 } << 22;
    all_psd_files.reserve(kRecordsReserved);
    // Paths are UTF-8 inside the program on every system; the platform layer
    // speaks each system's own encoding at the system calls. The folders are
    // listed on a thread of their own: a file server can take seconds over one
    // listing, and the documents found so far are read meanwhile.
    stratavue::findDocumentsListedAside(
        top, reader, &all_psd_files,
        [this, progress](const std::string& folder) {
            if (progress != nullptr)
                progress->folderWalked(folder, all_psd_files.size());
        },
        [progress] { return progress != nullptr && progress->stopped(); }, {}, {}, passed_over);
}

std::optional<QString> AnalyzeImage::colorDataDecoder(int raw_profile)
{
    return colorModeLabel(raw_profile);
}

std::vector<UnreadableDocument> AnalyzeImage::readDocuments(
    stratavue::DocumentReader& reader, Progress* progress)
{
    const std::size_t total = all_psd_files.size();
    // Room for a run's rows before they are stored: growing a large table
    // moves all of it at once. Documents read again keep their rows, so a run
    // over the same folder needs no more.
    hashed_data->reserve(std::max(hashed_data->rowCount(), total));

    std::vector<UnreadableDocument> unreadable;
    m_documents_read = 0;
    auto consume = [&](std::size_t index, psd::ReadResult&& result) {
        ++m_documents_read;
        if (progress != nullptr)
            progress->documentRead(total);
        const PsdFileRecord& record = all_psd_files[index];
        if (!result.ok()) {
            unreadable.push_back({ record.full_path, result.error });
            m_unreadable[record.full_path] = result.error;
            return;
        }
        // Mostly none are: a look into an empty map costs nothing.
        if (!m_unreadable.empty())
            m_unreadable.erase(record.full_path);
        std::unique_ptr<const stratavue::DocumentFacts> document_facts;
        if (result.document.details) {
            document_facts
                = std::make_unique<const stratavue::DocumentFacts>(stratavue::DocumentFacts::of(
                    result.document, *result.document.details, m_profiles));
        }
        const stratavue::SurveyRecord summary
            = stratavue::makeSurveyRecord({}, record.file_name, std::move(result.document));
        stratavue::Cell color;
        const std::vector<std::optional<std::string>>& modes = m_row_texts.color_modes;
        if (summary.color_mode_number < modes.size() && modes[summary.color_mode_number])
            color = *modes[summary.color_mode_number];
        // File names are bytes on disk; the table shows them as text.
        hashed_data->store(record.full_path,
            { stratavue::Cell(stratavue::validUtf8(summary.name)),
                stratavue::Cell(static_cast<std::int64_t>(summary.width)),
                stratavue::Cell(static_cast<std::int64_t>(summary.height)), std::move(color),
                stratavue::Cell(stratavue::joinedLayerNames(summary.layers)),
                stratavue::Cell(summary.hidden ? m_row_texts.yes : m_row_texts.no) },
            stratavue::recordFactsOf(summary), std::move(document_facts));
    };
    reader.consumeAll(consume, [progress] { return progress != nullptr && progress->stopped(); });
    return unreadable;
}

void AnalyzeImage::ownTable()
{
    if (hashed_data.use_count() > 1)
        hashed_data = std::make_shared<ResultsTable>(*hashed_data);
}

AnalyzeImage::Surveyed AnalyzeImage::survey(Progress& progress)
{
    const std::string top = surveyedFolder();
    const psd::ReadOptions options = readOptions();
    // Whether the view shares the table is known here, where the view lives.
    const bool shared = hashed_data.use_count() > 1;
    const bool indexed = view_settings->indexEnabled();
    Surveyed surveyed;
    progress.aside(nullptr, nullptr, 0, [&](Progress::Aside) {
        if (shared)
            ownTable();
        // The index is opened here, beside the window's thread: it is a file
        // like the documents, and the walk and the reading are the only ones
        // to ask and write it while the survey runs.
        std::unique_ptr<stratavue::index::SurveyIndex> index;
        std::optional<stratavue::index::IndexedReading> known;
        if (indexed) {
            const std::string file = stratavue::index::defaultIndexFile();
            stratavue::index::SurveyIndex::Options index_options;
            index_options.make_folder = true;
            if (!file.empty())
                index = stratavue::index::SurveyIndex::open(file, index_options, surveyed.notices);
            if (index)
                known.emplace(*index, options, surveyed.notices);
        }
        stratavue::DocumentReader reader(options, known ? &*known : nullptr);
        walk(top, reader, &progress, &surveyed.passed_over);
        // A survey stopped during the walk stores nothing of what was read
        // meanwhile: the user asked for it to end, not for a part of the tree.
        surveyed.stopped = progress.stopped();
        if (surveyed.stopped)
            return;
        // Only a whole walk tells which stored folders have gone.
        if (known)
            known->walked(top);
        if (!all_psd_files.empty()) {
            readDocuments(reader, &progress);
            surveyed.read = m_documents_read;
            surveyed.stopped = progress.stopped();
        }
        if (known) {
            known->finish();
            const stratavue::index::IndexedReading::Changes changes = known->changes();
            surveyed.index_use.used = true;
            surveyed.index_use.unchanged = changes.unchanged;
            surveyed.index_use.read = changes.read;
        }
    });
    return surveyed;
}

void AnalyzeImage::run()
{
    // The problems found so far are of the list as it was.
    m_problems->stop();
    m_problem_shown.reset();
    m_rule_shown.reset();
    m_checking_index = view_settings->indexEnabled();
    if (m_checking_index)
        figuresChanged();
    Surveyed surveyed;
    {
        const std::unique_ptr<Progress> progress = makeProgress();
        surveyed = survey(*progress);
    }
    m_checking_index = false;
    m_index_use = surveyed.stopped ? IndexUse {} : surveyed.index_use;
    m_index_use.notices.clear();
    for (const stratavue::index::Notice& notice : surveyed.notices)
        m_index_use.notices << noticeText(notice);
    if (!m_index_use.notices.isEmpty())
        tell(m_index_use.notices.join(QLatin1Char(' ')));
    figuresChanged();
    if (!all_psd_files.empty() && !surveyed.stopped) {
        const std::string top = surveyedFolder();
        if (std::find(m_folders.begin(), m_folders.end(), top) == m_folders.end())
            m_folders.push_back(top);
        m_passed_over[top] = surveyed.passed_over;
    }
    // Filtering and showing come with a dialog of their own, which a "Cancel"
    // pressed while reading does not stop.
    if (all_psd_files.empty() && !surveyed.stopped) {
        QMessageBox box;
        box.setWindowTitle(translate("Select Folder"));
        box.setText(translate("Please select a folder containing PSD files"));
        box.exec();
        return;
    }
    bool shown = true;
    if (!all_psd_files.empty()) {
        shown = showFiltered();
        has_been_run = true;
    }
    // Once the rows are on screen: the first rows never wait for it.
    if (has_been_run)
        m_problems->start(hashed_data, readOptions(), checkProfiles());
    if (surveyed.stopped || !shown)
        tellStoppedEarly(surveyed.read);
}

void AnalyzeImage::filterread()
{
    const std::unique_ptr<Progress> progress = makeProgress();
    filterread(*progress);
}

bool AnalyzeImage::filterread(Progress& progress)
{
    current_settings->fetchsettings();
    const CurrentSettings& settings = *current_settings;
    // Columns are found by their labels in the language in force, which is the
    // language this analysis was made in.
    auto column = [this](const char* source) {
        return hashed_data->columnOf(translate(source).toStdString()).value_or(0);
    };
    const std::vector<std::int64_t>& range = settings.resolution_filter;
    std::vector<std::string> modes;
    for (const QString& mode : settings.color_modes_filter)
        modes.push_back(mode.toStdString());
    const std::vector<stratavue::Criterion> criteria {
        { column("File Name"), stratavue::containsText(settings.file_name_filter.toStdString()) },
        { column("Color Mode"), stratavue::isOneOf(std::move(modes)) },
        { column("Width in px"), stratavue::inRange(range[2], range[3]) },
        { column("Height in px"), stratavue::inRange(range[0], range[1]) },
        { column("Layer list"),
            stratavue::containsText(settings.layer_names_filter.toStdString()) },
        { column("Has hidden layers"),
            stratavue::containsText(settings.show_hidden_layers_filter.toStdString()) },
    };

    // One pass over the table, beside the window's thread: a row is kept when
    // it passes all six tests, and the problem shown when there is one. What
    // each test leaves out is counted on the way. Nothing stores into the
    // table meanwhile; the problems are taken as they are known now.
    std::vector<std::size_t> failures;
    stratavue::Selection selection { criteria, {}, {}, &failures };
    if (m_problem_shown) {
        auto bits = std::make_shared<const std::vector<std::uint8_t>>(m_problems->bits());
        const auto bit = static_cast<std::uint8_t>(*m_problem_shown);
        selection.row_test = [bits, bit](std::size_t position) {
            return position < bits->size() && ((*bits)[position] & bit) != 0;
        };
    } else if (m_rule_shown) {
        // The findings as they are now: they go on growing meanwhile.
        auto findings = std::make_shared<const Findings>(*m_problems->findings());
        const std::size_t rule = *m_rule_shown;
        const std::shared_ptr<const ResultsTable> all = hashed_data;
        selection.row_test = [findings, rule, all](std::size_t position) {
            const std::vector<std::uint16_t>* rules = findings->brokenBy(all->key(position));
            return rules != nullptr
                && (rule == kAnyRule
                    || std::find(rules->begin(), rules->end(), rule) != rules->end());
        };
    }
    std::vector<std::string> box_texts;
    for (std::size_t box = 0; box < stratavue::kFilterBoxCount; ++box) {
        if (const std::optional<QString> text = colorModeLabel(stratavue::kColorModes[box].number))
            box_texts.push_back(text->toStdString());
    }
    const stratavue::CellTest boxed = stratavue::isOneOf(std::move(box_texts));
    const std::size_t color = column("Color Mode");
    ResultsTable rows(hashed_data->labels());
    const ResultsTable& all = *hashed_data;
    std::size_t without_box = 0;
    const bool whole = progress.aside(N_("Filtering rows"), N_("Rows filtered: %1 of %2"),
        all.rowCount(), [&](Progress::Aside aside) {
            selection.keep_going = [&aside](std::size_t done) {
                aside.done = done;
                return !aside.stop;
            };
            rows = all.select(selection);
            for (std::size_t row = 0; row < all.rowCount() && !aside.stop; ++row)
                without_box += boxed(all.cell(row, color)) ? 0 : 1;
        });
    if (!whole)
        return false;
    filt_data = std::make_shared<ResultsTable>(std::move(rows));
    m_filter_counts.applied = true;
    std::copy(failures.begin(), failures.end(), m_filter_counts.left_out.begin());
    m_filter_counts.without_box = without_box;
    return true;
}

bool AnalyzeImage::showFiltered()
{
    const std::unique_ptr<Progress> progress = makeProgress();
    if (!filterread(*progress))
        return false;
    showTable(filt_data);
    return true;
}

void AnalyzeImage::filterapply()
{
    if (all_psd_files.empty()) {
        run();
        return;
    }
    showFiltered();
}

void AnalyzeImage::filterremove()
{
    m_filter_counts = FilterCounts();
    m_problem_shown.reset();
    m_rule_shown.reset();
    showTable(hashed_data);
}

bool AnalyzeImage::showProblem(std::optional<stratavue::psd::Problem> problem)
{
    return showOnly(problem, std::nullopt);
}

bool AnalyzeImage::showRule(std::optional<std::size_t> rule)
{
    return showOnly(std::nullopt, rule);
}

bool AnalyzeImage::showOnly(
    std::optional<stratavue::psd::Problem> problem, std::optional<std::size_t> rule)
{
    const std::optional<stratavue::psd::Problem> problem_before = m_problem_shown;
    const std::optional<std::size_t> rule_before = m_rule_shown;
    m_problem_shown = problem;
    m_rule_shown = rule;
    if (!showFiltered()) {
        m_problem_shown = problem_before;
        m_rule_shown = rule_before;
        figuresChanged();
        return false;
    }
    return true;
}

void AnalyzeImage::showTable(std::shared_ptr<const ResultsTable> table)
{
    NewTableView& view = *::window->results_menu->results_field;
    // With a million rows, each step below takes a good part of what a person
    // notices: the event loop turns between them, and the view is painted
    // only once it is whole.
    const std::unique_ptr<Progress> progress = makeProgress();
    QTableView* widget = view.widget();
    widget->setUpdatesEnabled(false);
    const auto paint = qScopeGuard([widget] { widget->setUpdatesEnabled(true); });
    QAbstractItemModel* previous_model = widget->model();
    QItemSelectionModel* previous_selection = widget->selectionModel();
    // Parented to the view, so the model on screen goes with the window; the
    // view deletes neither the model nor the selection model it replaces.
    auto* model = new ResultsDisplayAbstractTable(
        std::move(table), view_settings->shownColumns(), m_problems->findings());
    model->setParent(widget);
    widget->setModel(model);
    delete previous_selection;
    delete previous_model;
    progress->turn();
    if (modelShownHook())
        modelShownHook()();
    progress->turn();
    view.resize_columns();
    figuresChanged();
}

stratavue::psd::ReadOptions AnalyzeImage::readOptions() const
{
    stratavue::psd::ReadOptions options;
    const std::vector<stratavue::OptionalColumn>& shown = view_settings->shownColumns();
    options.details = std::any_of(shown.begin(), shown.end(), stratavue::optionalColumnHasFacts);
    return options;
}

std::shared_ptr<ResultsTable> AnalyzeImage::readMissingFacts(
    const std::shared_ptr<const ResultsTable>& shown)
{
    const psd::ReadOptions options = readOptions();
    const bool shared = hashed_data.use_count() > 1;
    const bool refresh = shown != hashed_data;
    std::shared_ptr<ResultsTable> refreshed;
    const std::unique_ptr<Progress> progress = makeProgress();
    progress->aside(N_("Reading documents"), nullptr, 0, [&](Progress::Aside) {
        std::vector<std::size_t> positions;
        std::vector<std::string> paths;
        for (std::size_t row = 0; row < hashed_data->rowCount(); ++row) {
            if (hashed_data->facts(row) == nullptr) {
                positions.push_back(row);
                paths.push_back(hashed_data->key(row));
            }
        }
        if (paths.empty())
            return;
        if (shared)
            ownTable();
        stratavue::DocumentReader reader(options);
        reader.add(std::move(paths));
        // A document gone or damaged since its row was read keeps the row,
        // without facts: its optional cells stay empty.
        reader.consumeAll(
            [&](std::size_t index, psd::ReadResult&& result) {
                progress->documentRead(positions.size());
                if (result.ok() && result.document.details) {
                    hashed_data->setFacts(positions[index],
                        std::make_unique<const stratavue::DocumentFacts>(
                            stratavue::DocumentFacts::of(
                                result.document, *result.document.details, m_profiles)));
                }
            },
            [&progress] { return progress->stopped(); });
        if (refresh)
            refreshed = std::make_shared<ResultsTable>(shown->refreshedFrom(*hashed_data));
    });
    return refreshed;
}

void AnalyzeImage::showColumns(std::shared_ptr<const ResultsTable> table)
{
    // Stopped or not, the rows whose facts were read show them; the others
    // show empty optional cells.
    if (readOptions().details) {
        const bool all = table == hashed_data;
        std::shared_ptr<ResultsTable> refreshed = readMissingFacts(table);
        // Rows given facts are new rows of hashed_data, which may be a new
        // table now: the table shown takes them.
        if (all) {
            table = hashed_data;
        } else if (refreshed) {
            if (table == filt_data)
                filt_data = refreshed;
            table = std::move(refreshed);
        }
    }
    showTable(std::move(table));
}
