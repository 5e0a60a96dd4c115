#include "analysis/analyze_image.h"

#include "analysis/current_settings.h"
#include "analysis/directory_walk.h"
#include "analysis/document_survey.h"
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QByteArrayView>
#include <QFile>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTableView>

using stratavue::Cell;
using stratavue::ResultsTable;
namespace psd = stratavue::psd;

namespace {

std::vector<std::string> utf8(const QStringList& texts)
{
    std::vector<std::string> result;
    result.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

// File names are bytes on disk; the table shows them as text.
std::string displayName(const std::string& native)
{
#ifndef Q_OS_WIN
    // Names are decoded as UTF-8 here, so a valid one is its own text, save that
    // the decoder drops a leading byte order mark: most names need no round trip
    // through UTF-16.
    const QByteArrayView bytes(native);
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
        return native;
#endif
    return QFile::decodeName(QByteArray::fromStdString(native)).toStdString();
}

// The top-level names joined by line feeds, and whether any entry is hidden.
struct Summary {
    std::string names;
    bool hidden = false;
};

Summary summarize(const psd::Document& document)
{
    Summary summary;
    for (std::size_t index = 0; index < document.layers.size(); ++index) {
        if (index > 0)
            summary.names += '\n';
        summary.names += document.layers[index].name;
        summary.hidden = summary.hidden || !document.layers[index].visible;
    }
    return summary;
}

void warnUnreadable(const std::vector<UnreadableDocument>& unreadable)
{
    QStringList details;
    for (const UnreadableDocument& document : unreadable) {
        details << QStringLiteral("%1: %2").arg(
            QFile::decodeName(QByteArray::fromStdString(document.full_path)),
            translate(unreadableReason(document.error)));
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(translate("Unreadable documents"));
    box.setText(translate("Some documents could not be read and are not listed: %1")
                    .arg(unreadable.size()));
    box.setDetailedText(details.join(QLatin1Char('\n')));
    box.exec();
}

} // namespace

const char* unreadableReason(psd::ReadError error)
{
    switch (error) {
    case psd::ReadError::None:
        break;
    case psd::ReadError::CannotOpen:
        return N_("the file cannot be opened");
    case psd::ReadError::Truncated:
        return N_("the file ends too early");
    case psd::ReadError::BadSignature:
        return N_("not a Photoshop document");
    case psd::ReadError::BadVersion:
        return N_("unknown document version");
    case psd::ReadError::BadHeader:
        return N_("the document header is invalid");
    case psd::ReadError::LengthBeyondEnd:
        return N_("a length points past the end of its section");
    case psd::ReadError::ImpossibleCount:
        return N_("the layer count does not fit the file");
    }
    return "";
}

AnalyzeImage::AnalyzeImage()
    : column_names { translate("File Name"), translate("Width in px"), translate("Height in px"),
        translate("Color Mode"), translate("Layer list"), translate("Has hidden layers") }
    , hashed_data(std::make_shared<ResultsTable>(utf8(column_names)))
    , filt_data(std::make_shared<ResultsTable>(utf8(column_names)))
{
}

void AnalyzeImage::findPSDImages()
{
    all_psd_files.clear();
    const std::string top = QFile::encodeName(setup_settings->current_folder).toStdString();
    stratavue::walkDirectory(top, [this](const stratavue::WalkStep& step) {
        for (const std::string& name : step.files) {
            std::string full_path = step.path + '/' + name;
            if (full_path.size() >= 4 && full_path.compare(full_path.size() - 4, 4, ".psd") == 0)
                all_psd_files.push_back({ name, std::move(full_path) });
        }
    });
}

std::optional<QString> AnalyzeImage::colorDataDecoder(int raw_profile)
{
    switch (raw_profile) {
    case 0:
        return translate("Bitmap");
    case 1:
        return translate("Grayscale");
    case 2:
        return translate("Indexed");
    case 3:
        return translate("RGB");
    case 4:
        return translate("CMYK");
    case 7:
        return translate("Multi Channel");
    case 8:
        return translate("Duo Tone");
    case 9:
        return translate("Color Lab");
    default:
        return std::nullopt;
    }
}

LayerSummary AnalyzeImage::checkLayers(const psd::Document& psd_file)
{
    const Summary summary = summarize(psd_file);
    return { QString::fromStdString(summary.names), translate(summary.hidden ? "Yes" : "No") };
}

std::vector<UnreadableDocument> AnalyzeImage::readDocuments()
{
    std::vector<std::string> paths;
    paths.reserve(all_psd_files.size());
    for (const PsdFileRecord& record : all_psd_files)
        paths.push_back(record.full_path);

    // Translated once per run rather than once per row.
    std::vector<std::optional<std::string>> mode_texts(10);
    for (int mode = 0; mode < 10; ++mode) {
        if (const std::optional<QString> text = colorDataDecoder(mode))
            mode_texts[size_t(mode)] = text->toStdString();
    }
    const std::string yes = translate("Yes").toStdString();
    const std::string no = translate("No").toStdString();

    std::vector<UnreadableDocument> unreadable;
    stratavue::readDocuments(paths, [&](std::size_t index, psd::ReadResult&& result) {
        const PsdFileRecord& record = all_psd_files[index];
        if (!result.ok()) {
            unreadable.push_back({ record.full_path, result.error });
            return;
        }
        const psd::Document& document = result.document;
        Cell color;
        if (document.color_mode < mode_texts.size() && mode_texts[document.color_mode])
            color = *mode_texts[document.color_mode];
        Summary summary = summarize(document);
        hashed_data->store(record.full_path,
            { Cell(displayName(record.file_name)), Cell(std::int64_t(document.width)),
                Cell(std::int64_t(document.height)), std::move(color),
                Cell(std::move(summary.names)), Cell(summary.hidden ? yes : no) });
    });
    return unreadable;
}

void AnalyzeImage::run()
{
    findPSDImages();
    if (all_psd_files.empty()) {
        QMessageBox box;
        box.setWindowTitle(translate("Select Folder"));
        box.setText(translate("Please select a folder containing PSD files"));
        box.exec();
        return;
    }
    const std::vector<UnreadableDocument> unreadable = readDocuments();
    filterapply();
    has_been_run = true;
    if (!unreadable.empty())
        warnUnreadable(unreadable);
}

void AnalyzeImage::filterread()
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

    // One pass over the table: a row is kept when it passes all six tests.
    ResultsTable rows = hashed_data->select({
        { column("File Name"), stratavue::containsText(settings.file_name_filter.toStdString()) },
        { column("Color Mode"), stratavue::isOneOf(std::move(modes)) },
        { column("Width in px"), stratavue::inRange(range[2], range[3]) },
        { column("Height in px"), stratavue::inRange(range[0], range[1]) },
        { column("Layer list"),
            stratavue::containsText(settings.layer_names_filter.toStdString()) },
        { column("Has hidden layers"),
            stratavue::containsText(settings.show_hidden_layers_filter.toStdString()) },
    });
    filt_data = std::make_shared<ResultsTable>(std::move(rows));
}

void AnalyzeImage::filterapply()
{
    if (all_psd_files.empty()) {
        run();
        return;
    }
    filterread();
    show(filt_data);
}

void AnalyzeImage::filterremove()
{
    show(hashed_data);
}

void AnalyzeImage::show(std::shared_ptr<const ResultsTable> table)
{
    NewTableView& view = *::window->results_menu->results_field;
    QAbstractItemModel* previous_model = view.widget()->model();
    QItemSelectionModel* previous_selection = view.widget()->selectionModel();
    view.widget()->setModel(new ResultsDisplayAbstractTable(std::move(table)));
    // The view owns neither its model nor its selection model.
    delete previous_selection;
    delete previous_model;
    view.resize_columns();
}
