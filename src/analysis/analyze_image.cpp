#include "analysis/analyze_image.h"

#include "analysis/current_settings.h"
#include "analysis/document_survey.h"
#include "analysis/record_writers.h"
#include "analysis/release_aside.h"
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "platform/path.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/survey_progress.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTableView>

#include <algorithm>
#include <utility>

using stratavue::Cell;
using stratavue::ResultsTable;
namespace psd = stratavue::psd;

namespace {

std::vector<std::string> utf8(const QStringList& texts)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

void warnUnreadable(const std::vector<UnreadableDocument>& unreadable)
{
    QStringList details;
    for (const UnreadableDocument& document : unreadable) {
        // With the system's separators, as the rows are copied and exported.
        details << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QString::fromStdString(
                                                    stratavue::validUtf8(document.full_path))),
            translate(stratavue::unreadableReason(document.error)));
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(translate("Unreadable documents"));
    box.setText(translate("Some documents could not be read and are not listed: %1")
                    .arg(unreadable.size()));
    box.setDetailedText(details.join(QLatin1Char('\n')));
    box.exec();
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

} // namespace

AnalyzeImage::AnalyzeImage()
    : column_names { translate("File Name"), translate("Width in px"), translate("Height in px"),
        translate("Color Mode"), translate("Layer list"), translate("Has hidden layers") }
    , hashed_data(std::make_shared<ResultsTable>(utf8(column_names)))
    , filt_data(std::make_shared<ResultsTable>(utf8(column_names)))
{
}

AnalyzeImage::~AnalyzeImage()
{
    // A language switch replaces the analysis in the middle of a click.
    releaseAside(std::move(all_psd_files));
    releaseAside(std::move(m_export_facts));
    releaseAside(std::shared_ptr<const ResultsTable>(std::move(hashed_data)));
    releaseAside(std::shared_ptr<const ResultsTable>(std::move(filt_data)));
}

void AnalyzeImage::findPSDImages(stratavue::DocumentReader& reader, SurveyProgress* progress)
{
    // An earlier walk's list goes aside too: a million paths freed here would
    // hold the window up.
    releaseAside(std::exchange(all_psd_files, {}));
    // The walk appends a record per document; growing the list moves all of it
    // at once, which for a large tree holds the window up for longer than it
    // can wait. Room reserved but never written takes no memory, so room for a
    // few million comes first.
    constexpr std::size_t kRecordsReserved = std::size_t { 1 } << 22;
    all_psd_files.reserve(kRecordsReserved);
    // Paths are UTF-8 inside the program on every system; the platform layer
    // speaks each system's own encoding at the system calls. The folders are
    // listed aside: a file server can take seconds over one listing, and the
    // window goes on answering meanwhile.
    stratavue::findDocumentsListedAside(
        setup_settings->current_folder.toStdString(), reader, &all_psd_files,
        [this, progress](const std::string& folder) {
            if (progress != nullptr)
                progress->folderWalked(folder, all_psd_files.size());
        },
        [progress] { return progress != nullptr && progress->stopped(); },
        [progress] {
            if (progress != nullptr)
                progress->turn();
        });
}

std::optional<QString> AnalyzeImage::colorDataDecoder(int raw_profile)
{
    if (raw_profile < 0 || raw_profile > 0xFFFF)
        return std::nullopt;
    const char* text = stratavue::colorModeText(static_cast<std::uint16_t>(raw_profile));
    if (text == nullptr)
        return std::nullopt;
    return translate(text);
}

std::vector<UnreadableDocument> AnalyzeImage::readDocuments(
    stratavue::DocumentReader& reader, SurveyProgress* progress)
{
    const std::size_t total = all_psd_files.size();

    // Translated once per run rather than once per row.
    std::vector<std::optional<std::string>> mode_texts(10);
    for (int mode = 0; mode < 10; ++mode) {
        if (const std::optional<QString> text = colorDataDecoder(mode))
            mode_texts[static_cast<size_t>(mode)] = text->toStdString();
    }
    const std::string yes = translate("Yes").toStdString();
    const std::string no = translate("No").toStdString();
    // Room for a run's rows before they are stored: growing a large table
    // moves all of it at once. Documents read again keep their rows, so a run
    // over the same folder needs no more.
    hashed_data->reserve(std::max(hashed_data->rowCount(), total));
    m_export_facts.reserve(std::max(m_export_facts.size(), total));

    std::vector<UnreadableDocument> unreadable;
    auto consume = [&](std::size_t index, psd::ReadResult&& result) {
        if (progress != nullptr)
            progress->documentRead(total);
        const PsdFileRecord& record = all_psd_files[index];
        if (!result.ok()) {
            unreadable.push_back({ record.full_path, result.error });
            return;
        }
        std::unique_ptr<const stratavue::DocumentFacts> document_facts;
        if (result.document.details) {
            document_facts
                = std::make_unique<const stratavue::DocumentFacts>(stratavue::DocumentFacts::of(
                    result.document, *result.document.details, m_profiles));
        }
        const stratavue::SurveyRecord summary
            = stratavue::makeSurveyRecord({}, record.file_name, std::move(result.document));
        Cell color;
        if (summary.color_mode_number < mode_texts.size() && mode_texts[summary.color_mode_number])
            color = *mode_texts[summary.color_mode_number];
        // File names are bytes on disk; the table shows them as text.
        const std::size_t position = hashed_data->store(record.full_path,
            { Cell(stratavue::validUtf8(summary.name)),
                Cell(static_cast<std::int64_t>(summary.width)),
                Cell(static_cast<std::int64_t>(summary.height)), std::move(color),
                Cell(stratavue::joinedLayerNames(summary.layers)),
                Cell(summary.hidden ? yes : no) },
            std::move(document_facts));
        if (position == m_export_facts.size())
            m_export_facts.emplace_back();
        ExportFacts& facts = m_export_facts[position];
        facts.layer_count = static_cast<std::uint32_t>(summary.layers.size());
        facts.color_mode_number = summary.color_mode_number;
        facts.hidden = summary.hidden;
        const bool split_differs = std::any_of(summary.layers.begin(), summary.layers.end(),
            [](const std::string& name) { return name.find('\n') != std::string::npos; });
        facts.layers_with_line_feeds = split_differs ? summary.layers : std::vector<std::string>();
    };
    reader.consumeAll(consume, [progress] { return progress != nullptr && progress->stopped(); });
    return unreadable;
}

void AnalyzeImage::run()
{
    SurveyProgress progress;
    std::vector<UnreadableDocument> unreadable;
    {
        stratavue::DocumentReader reader(readOptions());
        findPSDImages(reader, &progress);
        // A survey stopped during the walk stores nothing of what was read
        // meanwhile: the user asked for it to end, not for a part of the tree.
        if (!progress.stopped() && !all_psd_files.empty())
            unreadable = readDocuments(reader, &progress);
    }
    // Filtering and showing come with a dialog of their own, which a "Cancel"
    // pressed while reading does not stop.
    progress.finish();
    if (all_psd_files.empty() && !progress.stopped()) {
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
    if (progress.stopped() || !shown)
        tellStoppedEarly(progress.documentsRead());
    if (!unreadable.empty())
        warnUnreadable(unreadable);
}

stratavue::SurveyRecord AnalyzeImage::surveyRecord(const ResultsTable& table, std::size_t row) const
{
    stratavue::SurveyRecord record;
    record.path = table.key(row);
    // On Windows a folder typed with slashes meets names the walk joined with backslashes.
    record.name = std::string(stratavue::platform::fileName(record.path));
    record.width = static_cast<std::uint32_t>(std::get<std::int64_t>(table.cell(row, 1)));
    record.height = static_cast<std::uint32_t>(std::get<std::int64_t>(table.cell(row, 2)));
    const std::optional<std::size_t> position = hashed_data->rowOf(record.path);
    if (!position || *position >= m_export_facts.size())
        return record;
    const ExportFacts& facts = m_export_facts[*position];
    record.color_mode_number = facts.color_mode_number;
    if (const char* text = stratavue::colorModeText(facts.color_mode_number))
        record.color_mode = text;
    record.hidden = facts.hidden;
    if (!facts.layers_with_line_feeds.empty() || facts.layer_count == 0) {
        record.layers = facts.layers_with_line_feeds;
    } else {
        const std::string& names = std::get<std::string>(table.cell(row, 4));
        std::size_t start = 0;
        for (std::size_t end = names.find('\n'); end != std::string::npos;
             start = end + 1, end = names.find('\n', start))
            record.layers.push_back(names.substr(start, end - start));
        record.layers.push_back(names.substr(start));
    }
    return record;
}

void AnalyzeImage::filterread()
{
    SurveyProgress progress;
    filterread(progress);
}

bool AnalyzeImage::filterread(SurveyProgress& progress)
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
    // it passes all six tests. Nothing stores into the table meanwhile.
    ResultsTable rows(hashed_data->labels());
    const ResultsTable& all = *hashed_data;
    const bool whole = progress.aside(
        N_("Rows filtered: %1 of %2"), all.rowCount(), [&](SurveyProgress::Aside aside) {
            rows = all.select(criteria, [&aside](std::size_t done) {
                aside.done = done;
                return !aside.stop;
            });
        });
    if (!whole)
        return false;
    filt_data = std::make_shared<ResultsTable>(std::move(rows));
    return true;
}

bool AnalyzeImage::showFiltered()
{
    SurveyProgress progress;
    if (!filterread(progress))
        return false;
    show(filt_data);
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
    show(hashed_data);
}

void AnalyzeImage::show(std::shared_ptr<const ResultsTable> table)
{
    NewTableView& view = *::window->results_menu->results_field;
    // With a million rows, each step below takes a good part of what a person
    // notices: the event loop turns between them, and the view is painted
    // only once it is whole.
    SurveyProgress progress;
    QTableView* widget = view.widget();
    widget->setUpdatesEnabled(false);
    const auto paint = qScopeGuard([widget] { widget->setUpdatesEnabled(true); });
    QAbstractItemModel* previous_model = widget->model();
    QItemSelectionModel* previous_selection = widget->selectionModel();
    // Parented to the view, so the model on screen goes with the window; the
    // view deletes neither the model nor the selection model it replaces.
    auto* model = new ResultsDisplayAbstractTable(
        std::move(table), ::window->results_menu->results_actions->optionalColumns());
    model->setParent(widget);
    widget->setModel(model);
    delete previous_selection;
    delete previous_model;
    progress.turn();
    ::window->results_menu->results_actions->modelShown();
    progress.turn();
    view.resize_columns();
}

stratavue::psd::ReadOptions AnalyzeImage::readOptions() const
{
    stratavue::psd::ReadOptions options;
    options.details = !::window->results_menu->results_actions->optionalColumns().empty();
    return options;
}

void AnalyzeImage::readMissingFacts()
{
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
    SurveyProgress progress;
    stratavue::DocumentReader reader(readOptions());
    reader.add(std::move(paths));
    // A document gone or damaged since its row was read keeps the row, without
    // facts: its optional cells stay empty.
    reader.consumeAll(
        [&](std::size_t index, psd::ReadResult&& result) {
            progress.documentRead(positions.size());
            if (result.ok() && result.document.details) {
                hashed_data->setFacts(positions[index],
                    std::make_unique<const stratavue::DocumentFacts>(stratavue::DocumentFacts::of(
                        result.document, *result.document.details, m_profiles)));
            }
        },
        [&progress] { return progress.stopped(); });
    progress.finish();
}

void AnalyzeImage::showColumns(std::shared_ptr<const ResultsTable> table)
{
    // Stopped or not, the rows whose facts were read show them; the others
    // show empty optional cells.
    if (readOptions().details)
        readMissingFacts();
    // Rows given facts are new rows of hashed_data: the table shown takes them.
    if (table != hashed_data) {
        auto refreshed = std::make_shared<ResultsTable>(table->refreshedFrom(*hashed_data));
        if (table == filt_data)
            filt_data = refreshed;
        table = std::move(refreshed);
    }
    show(std::move(table));
}
