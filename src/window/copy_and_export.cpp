#include "window/copy_and_export.h"

#include "analysis/progress.h"
#include "analysis/record_writers.h"
#include "analysis/results_display_abstract_table.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "window/dialog_start.h"
#include "window/main_window.h"
#include "window/results_selection.h"
#include "window/results_status.h"
#include "window/warning.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::streamoff kExportBatch = 1 << 20;

using stratavue::OptionalColumn;
using stratavue::RecordField;
using stratavue::ResultsTable;

// What the export writes for the optional columns shown, in their order.
std::vector<RecordField> exportFields(const std::vector<OptionalColumn>& columns)
{
    std::vector<RecordField> fields;
    for (const OptionalColumn column : columns) {
        switch (column) {
        case OptionalColumn::Depth:
            fields.push_back(RecordField::Depth);
            break;
        case OptionalColumn::Resolution:
            fields.push_back(RecordField::Resolution);
            break;
        case OptionalColumn::Profile:
            fields.push_back(RecordField::IccProfile);
            break;
        case OptionalColumn::Composite:
            fields.push_back(RecordField::Composite);
            break;
        case OptionalColumn::Size:
            fields.push_back(RecordField::FileSize);
            break;
        case OptionalColumn::Modified:
            fields.push_back(RecordField::Modified);
            break;
        case OptionalColumn::Layers:
            fields.push_back(RecordField::LayerCount);
            break;
        case OptionalColumn::Problems:
            fields.push_back(RecordField::Problems);
            break;
        case OptionalColumn::Preview:
            break;
        }
    }
    return fields;
}

// The text of one line of cells separated by tabs; a cell holding a tab, a
// line break or a double quote is quoted as in CSV, so that a spreadsheet
// pastes one row per document.
void appendTabSeparatedLine(std::string& text, const QStringList& cells)
{
    bool first = true;
    for (const QString& cell : cells) {
        if (!first)
            text += '\t';
        first = false;
        stratavue::appendCsvField(text, cell.toStdString(), false, '\t');
    }
    text += '\n';
}

// The columns shown that are copied and exported: all but a picture's.
std::vector<int> copiedColumns(const ResultsDisplayAbstractTable& shown)
{
    std::vector<int> columns;
    for (int column = 0; column < shown.columnCount(); ++column) {
        const std::optional<OptionalColumn> optional = shown.optionalColumnAt(column);
        if (!optional || stratavue::optionalColumnHasFacts(*optional))
            columns.push_back(column);
    }
    return columns;
}

// The column titles as the view shows them, after "Path".
QStringList titleCells(const ResultsDisplayAbstractTable& shown)
{
    QStringList cells { translate("Path") };
    for (const int column : copiedColumns(shown))
        cells << shown.headerData(column, Qt::Horizontal).toString();
    return cells;
}

// The rows shown, as positions in the table, in the order shown.
std::vector<std::uint32_t> shownOrder(const ResultsDisplayAbstractTable& shown)
{
    std::vector<std::uint32_t> order = shown.order();
    if (order.empty()) {
        order.resize(shown.table().rowCount());
        for (std::size_t row = 0; row < order.size(); ++row)
            order[row] = static_cast<std::uint32_t>(row);
    }
    return order;
}

// Writes text to the file, keeping track of failure: QSaveFile would otherwise
// go on buffering after a failed write.
bool writeAll(QSaveFile& file, const std::string& text)
{
    return file.write(text.data(), static_cast<qint64>(text.size()))
        == static_cast<qint64>(text.size());
}

// Everything an export writes, taken on the window's thread.
struct Export {
    std::shared_ptr<const ResultsTable> table;
    std::vector<std::uint32_t> rows; // positions in table, in the order written
    std::vector<OptionalColumn> optional;
    stratavue::WriterOptions options;
    QString target;
    bool json = false;
};

// Where the export dialog opens: in the folder the last export went to, or else
// the folder surveyed, with a name made of that folder's and the day's.
QString suggestedTarget()
{
    const QString surveyed = setup_settings->current_folder;
    QString name = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(surveyed))).fileName();
    if (name.isEmpty())
        name = translate("Stratavue");
    name += QLatin1Char(' ') + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv");
    QString folder = view_settings->lastFolder(ViewSettings::Folder::Exported);
    if (folder.isEmpty())
        folder = surveyed;
    return folder.isEmpty() ? name : QDir(answeringFolder(folder)).filePath(name);
}

// Asks for the file; false when the user cancelled.
bool chooseTarget(Export& out)
{
    const QString csv_filter = translate("CSV, comma-separated values (*.csv)");
    const QString json_filter = translate("JSON (*.json)");
    QString chosen_filter = csv_filter;
    QString target = QFileDialog::getSaveFileName(::window, translate("Export Shown Rows"),
        suggestedTarget(), csv_filter + QStringLiteral(";;") + json_filter, &chosen_filter);
    if (target.isEmpty())
        return false;
    // The name's own extension decides the format; a name without one gets
    // the extension of the type chosen in the dialog.
    bool json = target.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    if (!json && !target.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        json = chosen_filter == json_filter;
        target += json ? QStringLiteral(".json") : QStringLiteral(".csv");
    }
    out.target = target;
    out.json = json;
    return true;
}

// The fields, and for CSV the columns as the view shows them, with their
// labels and texts in the window's language, the path first.
stratavue::WriterOptions writerOptions(const ResultsDisplayAbstractTable& shown, bool json)
{
    stratavue::WriterOptions options;
    options.fields = stratavue::windowExportFields();
    if (json) {
        options.format = stratavue::RecordFormat::Json;
    } else {
        options.format = stratavue::RecordFormat::Csv;
        options.fields.erase(
            std::remove(options.fields.begin(), options.fields.end(), RecordField::ColorModeNumber),
            options.fields.end());
        for (const QString& title : titleCells(shown))
            options.labels.push_back(title.toStdString());
        options.guard_formulas = true;
        options.yes = translate("Yes").toStdString();
        options.no = translate("No").toStdString();
    }
    const std::vector<RecordField> optional_fields = exportFields(shown.optionalColumns());
    options.fields.insert(options.fields.end(), optional_fields.begin(), optional_fields.end());
    return options;
}

// The record of one row as the export writes it.
stratavue::SurveyRecord exportRecord(const Export& job, std::size_t row)
{
    const ResultsTable& table = *job.table;
    stratavue::SurveyRecord record = stratavue::surveyRecord(table, row);
#ifdef Q_OS_WIN
    // With the system's separator, as copied, whatever the folder was typed with.
    std::replace(record.path.begin(), record.path.end(), '/', '\\');
#endif
    if (const stratavue::DocumentFacts* facts = table.facts(row);
        facts != nullptr && !job.optional.empty()) {
        record.depth = facts->depth;
        record.details = facts->details();
    }
    if (!job.json) {
        // As shown: the colour mode in the window's language.
        const auto* color = std::get_if<std::string>(&table.cell(row, stratavue::kColorModeColumn));
        record.color_mode = color != nullptr ? *color : std::string();
    }
    return record;
}

struct Written {
    bool whole = false; // false: stopped, and nothing was written
    bool ok = false;
    QString error;
};

// On a worker. The file is written beside the target and renamed over it only
// once complete, so a failure or a stop leaves an earlier file whole. Rows go
// out in batches rather than as one text the size of the file.
Written writeRows(const Export& job, Progress::Aside aside)
{
    QSaveFile file(job.target);
    std::ostringstream batch;
    stratavue::RecordWriter writer(batch, job.options);
    bool ok = file.open(QIODevice::WriteOnly);
    // Excel takes a CSV file without this mark for the system's code page and
    // garbles Japanese names.
    if (ok && !job.json)
        ok = writeAll(file, "\xEF\xBB\xBF");
    writer.begin();
    for (const std::uint32_t row : job.rows) {
        if (!ok || aside.stop)
            break;
        writer.write(exportRecord(job, row));
        if (batch.tellp() > kExportBatch) {
            ok = writeAll(file, batch.str());
            batch.str(std::string());
        }
        ++aside.done;
    }
    if (aside.stop) {
        file.cancelWriting();
        return {};
    }
    writer.finish();
    // QSaveFile buffers, and commit() does not report a failed final write, so
    // the flush is checked on its own before the rename, which waits for the disk.
    ok = ok && writeAll(file, batch.str()) && file.flush() && file.commit();
    return { true, ok, ok ? QString() : file.errorString() };
}

} // namespace

void copyPaths(const QTableView* view)
{
    QStringList paths;
    for (const int row : selectedRows(view))
        paths << QDir::toNativeSeparators(documentPath(view, row));
    if (!paths.isEmpty())
        QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void copyRows(const QTableView* view)
{
    const ResultsDisplayAbstractTable* shown = shownModel(view);
    const QList<int> selected = selectedRows(view);
    if (shown == nullptr || selected.isEmpty())
        return;
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (const int row : selected)
        rows.push_back(shown->tableRow(row));
    const std::shared_ptr<const ResultsTable> table = shown->sharedTable();
    const std::vector<OptionalColumn>& optional = shown->optionalColumns();
    // The findings go on growing while the rows are copied: a copy of them is read.
    const CellTexts texts = shown->cellTexts().withFindingsCopied();
    const std::vector<int> columns = copiedColumns(*shown);
    std::string text;
    appendTabSeparatedLine(text, titleCells(*shown));
    QString copied;
    bool whole = false;
    {
        const std::unique_ptr<Progress> progress = makeProgress();
        whole = progress->aside(N_("Copying rows"), N_("Rows copied: %1 of %2"), rows.size(),
            [&](Progress::Aside aside) {
                QStringList cells;
                for (const std::size_t row : rows) {
                    if (aside.stop)
                        return;
                    cells = QStringList { QDir::toNativeSeparators(
                        QString::fromStdString(table->key(row))) };
                    for (const int column : columns)
                        cells << texts.text(
                            *table, row, static_cast<std::size_t>(column), optional);
                    appendTabSeparatedLine(text, cells);
                    ++aside.done;
                }
                copied = QString::fromStdString(text);
                text = std::string();
            });
    }
    if (whole)
        QApplication::clipboard()->setText(copied);
}

void exportShownRows(const QTableView* view)
{
    const ResultsDisplayAbstractTable* shown = shownModel(view);
    if (shown == nullptr)
        return;
    Export job;
    if (!chooseTarget(job))
        return;
    job.table = shown->sharedTable();
    job.rows = shownOrder(*shown);
    job.optional = shown->optionalColumns();
    job.options = writerOptions(*shown, job.json);
    Written written;
    {
        const std::unique_ptr<Progress> progress = makeProgress();
        progress->aside(N_("Exporting rows"), N_("Rows exported: %1 of %2"), job.rows.size(),
            [&](Progress::Aside aside) { written = writeRows(job, aside); });
    }
    if (!written.whole)
        return;
    const QString shown_target = QDir::toNativeSeparators(job.target);
    if (!written.ok) {
        warn(N_("Export Shown Rows"),
            translate("The rows could not be written to %1: %2").arg(shown_target, written.error));
        return;
    }
    view_settings->setLastFolder(ViewSettings::Folder::Exported,
        QDir::toNativeSeparators(QFileInfo(job.target).absolutePath()));
    ::window->results_status->tell(
        translate("Rows saved: %1, to %2")
            .arg(CellTexts::collationLocale().toString(static_cast<qulonglong>(job.rows.size())),
                shown_target));
}
