/*
 * Turns mouse, key and menu input on the results table into work on its rows: opening, copying,
 * exporting, selecting and sorting. Input arrives as view rows, which path() and the model's
 * tableRow() translate into table rows, because the order shown can differ from the table's.
 * Selecting all, copying rows, exporting and sorting report to a SurveyProgress, and stopping one
 * keeps the earlier selection, clipboard, file or order. The chosen sort is held here rather than
 * in the model, so modelShown() has to run for a new model to take it over.
 */
#include "window/results_view_actions.h"

#include "analysis/analyze_image.h"
#include "analysis/record_writers.h"
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/translator.h"
#include "widgets/new_widgets.h"
#include "widgets/row_sizer.h"
#include "window/create_results_menu.h"
#include "window/details_window.h"
#include "window/main_window.h"
#include "window/survey_progress.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QShortcut>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// Both functions are shared by the whole process and start out empty, which selects the system's
// own way of opening and starting.
UrlOpener url_opener;
ProgramStarter program_starter;
// Counted in bytes, 1048576 of them. The export compares after each record, so a batch can run
// over this by up to one record.
constexpr std::streamoff kExportBatch = 1 << 20;
// Used for the shortcut on the view and for the key shown beside Details in the context menu, so
// the two cannot drift apart.
constexpr QKeyCombination kDetailsKey = Qt::CTRL | Qt::Key_I;

bool openUrl(const QUrl& url)
{
    return url_opener ? url_opener(url) : QDesktopServices::openUrl(url);
}

// What the export writes for the optional columns shown, in their order.
std::vector<stratavue::RecordField> exportFields(
    const std::vector<stratavue::OptionalColumn>& columns)
{
    using stratavue::OptionalColumn;
    using stratavue::RecordField;
    // The result must keep the order and number of the columns, because a CSV export pairs these
    // fields with labels taken from the view's header. A column without a case below would add a
    // label but no field, and shift the headings after it.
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
        }
    }
    return fields;
}

#ifdef Q_OS_WIN
bool startProgram(const QString& program, const QStringList& arguments)
{
    return program_starter ? program_starter(program, arguments)
                           : QProcess::startDetached(program, arguments);
}
#endif

// Takes the title untranslated, as marked with N_, and translates it here, while the text must
// come translated with its values filled in. Blocks until the user closes the box.
void warn(const char* title, const QString& text)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(translate(title));
    box.setText(text);
    box.exec();
}

// The text of one line of cells separated by tabs; a cell holding a tab, a
// line break or a double quote is quoted as in CSV, so that a spreadsheet
// pastes one row per document.
std::string tabSeparatedLine(const QStringList& cells)
{
    std::string line;
    for (const QString& cell : cells) {
        if (!line.empty())
            line += '\t';
        stratavue::appendCsvField(line, cell.toStdString(), false, '\t');
    }
    line += '\n';
    return line;
}

// Writes text to the file, keeping track of failure: QSaveFile would otherwise
// go on buffering after a failed write.
bool writeAll(QSaveFile& file, const std::string& text)
{
    return file.write(text.data(), static_cast<qint64>(text.size()))
        == static_cast<qint64>(text.size());
}

} // namespace

void setUrlOpener(UrlOpener opener)
{
    url_opener = std::move(opener);
}

void setProgramStarter(ProgramStarter starter)
{
    program_starter = std::move(starter);
}

// Wires the view and its header to this object. Whole-row selection is more than a matter of
// looks: selectedRows() counts only ranges that reach from the first column to the last, so
// selecting single cells would leave copying with nothing to copy.
ResultsViewActions::ResultsViewActions(QTableView* view)
    : m_view(view), m_view_settings(ViewSettings::defaultPath())
{
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        m_view, &QWidget::customContextMenuRequested, this, &ResultsViewActions::showContextMenu);
    connect(m_view, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { openRow(index.row()); });
    // The filter sees key presses before the view does. The view's own handling of Copy would put
    // just the current cell on the clipboard.
    m_view->installEventFilter(this);
    new QShortcut(kDetailsKey, m_view, this, [this] { showDetails(); });

    QHeaderView* header = m_view->horizontalHeader();
    // sectionClicked is sent only for clickable sections, and sorting starts from that signal.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &ResultsViewActions::headerClicked);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        header, &QWidget::customContextMenuRequested, this, &ResultsViewActions::showHeaderMenu);
}

void ResultsViewActions::showHeaderMenu(const QPoint& position)
{
    QMenu menu(m_view);
    for (const stratavue::OptionalColumn column : stratavue::optionalColumns()) {
        QAction* action = menu.addAction(translate(stratavue::optionalColumnLabel(column)));
        action->setCheckable(true);
        // Set before the connection below is made, so that ticking the entry for its present state
        // does not count as a choice by the user.
        action->setChecked(m_view_settings.isShown(column));
        connect(action, &QAction::toggled, this,
            [this, column](bool checked) { setOptionalColumnShown(column, checked); });
    }
    // The header is a scroll area, so the position is relative to its viewport. exec() returns
    // once the menu is closed, which lets the menu live on the stack.
    menu.exec(m_view->horizontalHeader()->viewport()->mapToGlobal(position));
}

// Saves the choice, moves the sort to where its column will now stand, and has the table shown
// again with the new columns. A failed save is reported but does not end the method. The sort must
// be settled before showColumns(), while the present model can still tell which optional column
// the old index meant.
void ResultsViewActions::setOptionalColumnShown(stratavue::OptionalColumn column, bool shown)
{
    QString error;
    if (!m_view_settings.setShown(column, shown, &error)) {
        warn(N_("Columns"),
            translate("The choice of columns could not be saved in %1: %2")
                .arg(QDir::toNativeSeparators(ViewSettings::defaultPath()), error));
    }
    // A sort by a column that is no longer there goes back to the walk order.
    const ResultsDisplayAbstractTable* before = model();
    // Optional columns follow the table's own, so showing or hiding one shifts those after it.
    // With 5 table columns and Depth and Size shown, a sort by Size is column 6; hiding Depth
    // makes it 5 + 0 = 5. An index among the table's own columns stays valid and is left alone.
    if (before != nullptr && m_sort_column >= 0) {
        const std::optional<stratavue::OptionalColumn> sorted_by
            = before->optionalColumnAt(m_sort_column);
        if (sorted_by && !m_view_settings.isShown(*sorted_by))
            m_sort_column = -1;
        else if (sorted_by)
            m_sort_column = static_cast<int>(before->table().columnCount())
                + static_cast<int>(
                    std::find(optionalColumns().begin(), optionalColumns().end(), *sorted_by)
                    - optionalColumns().begin());
    }
    if (before != nullptr)
        analyze_image->showColumns(before->sharedTable());
}

ResultsDisplayAbstractTable* ResultsViewActions::model() const
{
    return qobject_cast<ResultsDisplayAbstractTable*>(m_view->model());
}

// Gives the empty text without a model and for a row outside the table, including the -1 of an
// invalid index. existingDocument() depends on that to ignore such rows quietly.
QString ResultsViewActions::path(int row) const
{
    const ResultsDisplayAbstractTable* shown = model();
    if (shown == nullptr || row < 0 || row >= shown->rowCount())
        return QString();
    return QString::fromStdString(shown->table().key(shown->tableRow(row)));
}

QList<int> ResultsViewActions::selectedRows() const
{
    // Rows are selected whole, so the ranges of the selection give them
    // without an index per cell.
    QList<int> rows;
    const QItemSelectionModel* selection = m_view->selectionModel();
    const QAbstractItemModel* shown = m_view->model();
    if (selection == nullptr || shown == nullptr)
        return rows;
    const int last_column = shown->columnCount() - 1;
    for (const QItemSelectionRange& range : selection->selection()) {
        // A range that leaves out a column is not a whole row and is passed over.
        if (range.left() == 0 && range.right() == last_column) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows << row;
        }
    }
    // Ranges come in the order they were selected, not from top to bottom: rows 3 to 5 picked
    // before 0 to 1 arrive as 3, 4, 5, 0, 1 and leave as 0, 1, 3, 4, 5. The check spares the sort
    // in the usual case of a single range.
    if (!std::is_sorted(rows.begin(), rows.end())) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return rows;
}

// Returning true keeps the key from the view, so its own action does not run as well. Enter is
// taken only when there is a current row; otherwise it goes on to the view like the other keys.
bool ResultsViewActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            copyRows();
            return true;
        }
        if (key->matches(QKeySequence::SelectAll)) {
            selectAllRows();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && m_view->currentIndex().isValid()) {
            openRow(m_view->currentIndex().row());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Checks the disk at the moment of use, since a document may have been moved or deleted after the
// scan. Both failures return the empty text, but only a missing file brings up a message; a row
// that does not exist stays silent. The title names the action that was tried.
QString ResultsViewActions::existingDocument(int row, const char* title)
{
    const QString document = path(row);
    if (document.isEmpty())
        return QString();
    if (!QFileInfo(document).isFile()) {
        warn(title,
            translate("The document is no longer there: %1")
                .arg(QDir::toNativeSeparators(document)));
        return QString();
    }
    return document;
}

void ResultsViewActions::openRow(int row)
{
    const QString document = existingDocument(row, N_("Open"));
    if (document.isEmpty())
        return;
    if (!openUrl(QUrl::fromLocalFile(document))) {
        warn(N_("Open"),
            translate("The system could not open the document: %1")
                .arg(QDir::toNativeSeparators(document)));
    }
}

void ResultsViewActions::showRowInFolder(int row)
{
    const QString document = existingDocument(row, N_("Show in Folder"));
    if (document.isEmpty())
        return;
#ifdef Q_OS_WIN
    // Explorer opens the folder with the document selected in it.
    if (startProgram(QStringLiteral("explorer.exe"),
            { QStringLiteral("/select,"), QDir::toNativeSeparators(document) }))
        return;
#endif
    // Reached on other systems, and on Windows when Explorer could not be started. The folder then
    // opens without the document being selected in it.
    const QString folder = QFileInfo(document).absolutePath();
    if (!openUrl(QUrl::fromLocalFile(folder))) {
        warn(N_("Show in Folder"),
            translate("The system could not show the folder: %1")
                .arg(QDir::toNativeSeparators(folder)));
    }
}

void ResultsViewActions::showDetails(int row)
{
    // The pointer turns null by itself when the window is destroyed, so the next call makes a new
    // one instead of using a dead one.
    if (m_details == nullptr)
        m_details = new DetailsWindow(m_view, m_view->window());
    m_details->showRow(row);
}

// Puts one path on each line, in the order shown, with a line break after the last as well. With
// nothing selected the clipboard keeps what it had.
void ResultsViewActions::copyPaths()
{
    QStringList paths;
    for (const int row : selectedRows())
        paths << QDir::toNativeSeparators(path(row));
    if (!paths.isEmpty())
        QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ResultsViewActions::selectAllRows()
{
    const QAbstractItemModel* shown = m_view->model();
    QItemSelectionModel* selection = m_view->selectionModel();
    if (shown == nullptr || selection == nullptr || shown->rowCount() == 0)
        return;
    // A change of selection tells the accessibility layer of the first cell it
    // adds, which Qt finds by listing every cell of the change: a large table
    // is selected a slice of rows at a time.
    constexpr int kRowsPerSlice = 20000;
    const int rows = shown->rowCount();
    const int last_column = shown->columnCount() - 1;
    // Kept so that stopping can put back the user's own selection instead of leaving a part of the
    // rows selected.
    const QItemSelection before = selection->selection();
    SurveyProgress progress;
    // The first slice replaces the old selection and the later ones add to it. With 45000 rows the
    // slices are 0 to 19999, 20000 to 39999 and 40000 to 44999.
    for (int first = 0; first < rows && !progress.stopped(); first += kRowsPerSlice) {
        const int last = std::min(rows, first + kRowsPerSlice) - 1;
        selection->select(QItemSelection(shown->index(first, 0), shown->index(last, last_column)),
            first == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
        progress.working(N_("Rows selected: %1 of %2"), static_cast<std::size_t>(last + 1),
            static_cast<std::size_t>(rows));
    }
    if (progress.stopped())
        selection->select(before, QItemSelectionModel::ClearAndSelect);
}

// Copies a heading line and then the selected rows, each with its path first and then the cells as
// displayed. The text is built aside while the progress is shown, and the clipboard is set only
// after the whole of it is ready, so a stopped copy leaves the clipboard alone.
void ResultsViewActions::copyRows()
{
    const ResultsDisplayAbstractTable* shown = model();
    const QList<int> rows = selectedRows();
    if (shown == nullptr || rows.isEmpty())
        return;
    QStringList cells { translate("Path") };
    for (int column = 0; column < shown->columnCount(); ++column)
        cells << shown->headerData(column, Qt::Horizontal).toString();
    std::string text = tabSeparatedLine(cells);
    // The model only reads its table, which nothing changes meanwhile.
    QString copied;
    SurveyProgress progress;
    const bool whole = progress.aside(N_("Rows copied: %1 of %2"),
        static_cast<std::size_t>(rows.size()), [&](SurveyProgress::Aside aside) {
            QStringList row_cells;
            for (const int row : rows) {
                if (aside.stop)
                    return;
                row_cells = QStringList { QDir::toNativeSeparators(path(row)) };
                for (int column = 0; column < shown->columnCount(); ++column)
                    row_cells << shown->index(row, column).data().toString();
                text += tabSeparatedLine(row_cells);
                ++aside.done;
            }
            // The conversion takes long for a large text too, so it is done aside as well. The
            // first text is then dropped, which avoids holding both at once for longer than
            // needed.
            copied = QString::fromStdString(text);
            text = std::string();
        });
    progress.finish();
    if (whole)
        QApplication::clipboard()->setText(copied);
}

// Writes the rows in the order shown to a CSV or JSON file. CSV follows the view, with its labels
// and translated texts, while JSON gets no labels and keeps the colour mode number. The work moves
// from the record writer into a text batch, from there into the QSaveFile, and onto the target's
// name at commit.
void ResultsViewActions::exportShownRows()
{
    const ResultsDisplayAbstractTable* shown = model();
    if (shown == nullptr)
        return;
    const QString csv_filter = translate("CSV, comma-separated values (*.csv)");
    const QString json_filter = translate("JSON (*.json)");
    QString chosen_filter = csv_filter;
    QString target = QFileDialog::getSaveFileName(::window, translate("Export Shown Rows"),
        QString(), csv_filter + QStringLiteral(";;") + json_filter, &chosen_filter);
    if (target.isEmpty())
        return;
    // The name's own extension decides the format; a name without one gets
    // the extension of the type chosen in the dialog.
    bool json = target.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    // With CSV chosen, "report" becomes "report.csv" and "list.txt" becomes "list.txt.csv", while
    // "list.json" is written as JSON whatever type was chosen.
    if (!json && !target.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        json = chosen_filter == json_filter;
        target += json ? QStringLiteral(".json") : QStringLiteral(".csv");
    }

    stratavue::WriterOptions options;
    options.fields = stratavue::windowExportFields();
    const std::vector<stratavue::OptionalColumn>& optional = shown->optionalColumns();
    const std::vector<stratavue::RecordField> optional_fields = exportFields(optional);
    if (json) {
        options.format = stratavue::RecordFormat::Json;
    } else {
        // The columns as the view shows them, with their labels and texts in
        // the window's language, the path first.
        options.format = stratavue::RecordFormat::Csv;
        // The view has no column for this number, so the field has to go for the labels to match
        // the fields one for one.
        options.fields.erase(std::remove(options.fields.begin(), options.fields.end(),
                                 stratavue::RecordField::ColorModeNumber),
            options.fields.end());
        options.labels.push_back(translate("Path").toStdString());
        for (int column = 0; column < shown->columnCount(); ++column)
            options.labels.push_back(
                shown->headerData(column, Qt::Horizontal).toString().toStdString());
        options.guard_formulas = true;
        options.yes = translate("Yes").toStdString();
        options.no = translate("No").toStdString();
    }
    // Put at the end because the model shows the optional columns after the table's own, and the
    // labels were collected in that order.
    options.fields.insert(options.fields.end(), optional_fields.begin(), optional_fields.end());

    // Written beside the target and renamed over it only once complete, so a
    // failure leaves an earlier file whole. Rows go out in batches rather than
    // as one text the size of the file.
    QSaveFile file(target);
    std::ostringstream batch;
    stratavue::RecordWriter writer(batch, options);
    bool written = file.open(QIODevice::WriteOnly);
    // Excel takes a CSV file without this mark for the system's code page and
    // garbles Japanese names.
    if (written && !json)
        written = writeAll(file, "\xEF\xBB\xBF");
    // The writer fills only the batch, so what begin() writes reaches the file after the mark
    // above.
    writer.begin();
    const stratavue::ResultsTable& table = shown->table();
    const AnalyzeImage& analysis = *analyze_image;
    // Finds the rows' export facts from here on without changing the table.
    analysis.hashed_data->rowOf(std::string());
    SurveyProgress progress;
    const bool whole = progress.aside(N_("Rows exported: %1 of %2"),
        static_cast<std::size_t>(shown->rowCount()), [&](SurveyProgress::Aside aside) {
            // Ends early after a failed write, a failed open included, and when the user stops.
            // Going through tableRow() gives the file the sorted order of the view.
            for (int row = 0; written && !aside.stop && row < shown->rowCount(); ++row) {
                const std::size_t table_row = shown->tableRow(row);
                stratavue::SurveyRecord record = analysis.surveyRecord(table, table_row);
#ifdef Q_OS_WIN
                // With the system's separator, as copied, whatever the folder was typed with.
                std::replace(record.path.begin(), record.path.end(), '/', '\\');
#endif
                // The facts are fetched from the table only when an optional column is shown, as
                // only those fields need them here.
                if (const stratavue::DocumentFacts* facts = table.facts(table_row);
                    facts != nullptr && !optional.empty()) {
                    record.depth = facts->depth;
                    record.details = facts->details();
                }
                if (!json) {
                    // As shown: the colour mode in the window's language.
                    const auto* color = std::get_if<std::string>(&table.cell(table_row, 3));
                    record.color_mode = color != nullptr ? *color : std::string();
                }
                writer.write(record);
                // Emptying the batch also takes tellp() back to 0, so the count starts again for
                // the next batch.
                if (batch.tellp() > kExportBatch) {
                    written = writeAll(file, batch.str());
                    batch.str(std::string());
                }
                ++aside.done;
            }
            if (aside.stop)
                return;
            // Must come before the last write, since what finish() adds lands in the batch like
            // the records. The chain after it ends at the first failure, so the rename happens
            // only when each step before it succeeded.
            writer.finish();
            // QSaveFile buffers, and commit() does not report a failed final
            // write, so the flush is checked on its own before the rename,
            // which waits for the disk.
            written = written && writeAll(file, batch.str()) && file.flush() && file.commit();
        });
    // Closes the progress before a message box can open.
    progress.finish();
    if (!whole) {
        // Stopped: the earlier file, if any, stays as it was.
        file.cancelWriting();
        return;
    }
    if (!written) {
        warn(N_("Export Shown Rows"),
            translate("The rows could not be written to %1: %2")
                .arg(QDir::toNativeSeparators(target), file.errorString()));
    }
}

// Clicking column 2 three times sorts it ascending, then descending, then sets the column to -1
// for the walk order. A fourth click finds 2 different from -1 and starts again with ascending.
// The previous choice is kept because applySort() works from the members, which therefore have to
// change before it is known whether the sort will finish.
void ResultsViewActions::headerClicked(int section)
{
    const int previous_column = m_sort_column;
    const Qt::SortOrder previous_order = m_sort_order;
    // Each click on a header goes one step further: ascending, descending,
    // and back to the walk order.
    if (section != m_sort_column) {
        m_sort_column = section;
        m_sort_order = Qt::AscendingOrder;
    } else if (m_sort_order == Qt::AscendingOrder) {
        m_sort_order = Qt::DescendingOrder;
    } else {
        m_sort_column = -1;
    }
    if (!applySort()) {
        // Stopped: the rows stay in the order they were in, and so does the header.
        m_sort_column = previous_column;
        m_sort_order = previous_order;
        QHeaderView* header = m_view->horizontalHeader();
        header->setSortIndicatorShown(m_sort_column >= 0);
        header->setSortIndicator(m_sort_column, m_sort_order);
    }
}

// If the user stops the sort of a new model, the choice is given up and the walk order is asked
// for instead, so that the header does not claim an order the rows lack. The details window is
// told last, once the rows stand in their final order.
void ResultsViewActions::modelShown()
{
    if (!applySort()) {
        m_sort_column = -1;
        applySort();
    }
    if (m_details != nullptr)
        m_details->rowsShown();
}

// Sets the header first, then works out the new order aside and shows it in one step at the end.
// On false the rows have not moved but the header already shows the new choice, so the caller has
// to reset the members and the header.
bool ResultsViewActions::applySort()
{
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(m_sort_column >= 0);
    header->setSortIndicator(m_sort_column, m_sort_order);
    ResultsDisplayAbstractTable* shown = model();
    // Nothing has to move without a model, or when the walk order is wanted and already shown.
    if (shown == nullptr || (m_sort_column < 0 && shown->inWalkOrder()))
        return true;
    // Tall rows are as high as their own layer lists: their heights go with
    // them. Where each row was before the move is worked out aside with the
    // order, as it takes a pass over every row.
    const std::size_t rows = shown->table().rowCount();
    const QLocale locale = ResultsDisplayAbstractTable::collationLocale();
    // Left empty for the walk order, in which view row and table row are the same; otherwise it
    // gives the table row for each new view row.
    ResultsDisplayAbstractTable::Order order;
    std::optional<std::vector<std::uint32_t>> old_rows;
    SurveyProgress progress;
    const bool done
        = progress.aside(N_("Rows sorted: %1 of %2"), rows, [&](SurveyProgress::Aside aside) {
              if (m_sort_column >= 0) {
                  std::optional<ResultsDisplayAbstractTable::Order> sorted
                      = ResultsDisplayAbstractTable::sortedOrder(shown->table(),
                          shown->optionalColumns(), m_sort_column, m_sort_order, locale,
                          &aside.stop, &aside.done);
                  if (!sorted)
                      return;
                  order = std::move(*sorted);
              }
              // Maps each table row to the view row it has now. This must be read before
              // showInOrder() changes what tableRow() answers. If the view shows table rows 2, 0,
              // 1, then was is 1, 2, 0.
              std::vector<std::uint32_t> was(rows);
              for (std::size_t row = 0; row < rows; ++row)
                  was[shown->tableRow(static_cast<int>(row))] = static_cast<std::uint32_t>(row);
              // Gives for each new view row the one it had before. With was at 1, 2, 0 and a new
              // order of 1, 2, 0, this becomes 2, 0, 1: the row now on top was at the bottom, and
              // takes its height from there.
              old_rows.emplace(rows);
              for (std::size_t row = 0; row < rows; ++row)
                  (*old_rows)[row] = was[order.empty() ? row : order[row]];
          });
    // A stopped sort leaves old_rows unset, so both are checked before the view is touched.
    if (!done || !old_rows)
        return false;
    ::window->results_menu->results_field->row_sizer->keepHeightsAcross(
        [&] { shown->showInOrder(std::move(order)); }, *old_rows);
    return true;
}

// The entries work on two different things: the first three on the row under the pointer, the two
// copy entries on the selection, which may lie elsewhere. Each group is enabled by its own
// condition, and the export by there being a model at all.
void ResultsViewActions::showContextMenu(const QPoint& position)
{
    const QModelIndex index = m_view->indexAt(position);
    const bool on_row = index.isValid();
    const bool has_selection = !selectedRows().isEmpty();

    QMenu menu(m_view);
    QAction* open
        = menu.addAction(translate("Open"), this, [this, index] { openRow(index.row()); });
    QAction* show_folder = menu.addAction(
        translate("Show in Folder"), this, [this, index] { showRowInFolder(index.row()); });
    QAction* details
        = menu.addAction(translate("Details"), this, [this, index] { showDetails(index.row()); });
    // Shows the key beside the entry. The menu and its actions are gone after it closes, so
    // outside it the key is served by the shortcut made in the constructor, and Copy by the event
    // filter.
    details->setShortcut(kDetailsKey);
    menu.addSeparator();
    QAction* copy_path
        = menu.addAction(translate("Copy Path"), this, &ResultsViewActions::copyPaths);
    QAction* copy_rows
        = menu.addAction(translate("Copy Rows"), this, &ResultsViewActions::copyRows);
    copy_rows->setShortcut(QKeySequence::Copy);
    menu.addSeparator();
    QAction* export_rows = menu.addAction(
        translate("Export Shown Rows…"), this, &ResultsViewActions::exportShownRows);
    open->setEnabled(on_row);
    show_folder->setEnabled(on_row);
    details->setEnabled(on_row);
    copy_path->setEnabled(has_selection);
    copy_rows->setEnabled(has_selection);
    export_rows->setEnabled(model() != nullptr);
    menu.exec(m_view->viewport()->mapToGlobal(position));
}
