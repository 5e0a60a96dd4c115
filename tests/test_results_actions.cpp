// What a user does with the rows once they are shown: selecting and copying
// them, opening a document or its folder, sorting by a column, and stopping a
// long survey.

#include "analysis/analyze_image.h"
#include "analysis/item_roles.h"
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "psd_blocks.h"
#include "psd_writer.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/results_view_actions.h"
#include "window/survey_progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

void clickHeader(int column)
{
    QHeaderView* header = resultsView()->horizontalHeader();
    const int middle = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(middle, header->height() / 2));
}

// Exports the shown rows through the context menu, answering what comes up as
// a user does: the save dialog with path typed into its file name field, the
// question whether to replace an existing file with Yes. Any other message
// box is read into *boxes and closed. One poll answers them all, in the order
// they come.
bool exportThroughMenu(const QString& path, QList<MessageBoxSeen>* boxes)
{
    QTimer poll;
    poll.setInterval(10);
    QPointer<QFileDialog> answered;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || modal == answered)
            return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            answered = dialog;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                dialog->reject();
                return;
            }
            name->setText(path);
            // Queued: accepting may ask whether to replace the file, in a loop
            // of its own that this poll must be free to answer.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* replace = box->button(QMessageBox::Yes)) {
                replace->click();
                return;
            }
            boxes->append({ true, box->windowTitle(), box->text(), box->detailedText() });
            box->accept();
        }
    });
    poll.start();
    return chooseFromContextMenu(0, QStringLiteral("Export Shown Rows…"));
}

// Opens the results header's menu as a right click does and clicks the entry
// called text; false when there is none.
bool chooseFromHeaderMenu(const QString& text)
{
    QHeaderView* header = resultsView()->horizontalHeader();
    return chooseFromMenu(header->viewport(),
        QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2), text);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The records of an RFC 4180 text: fields separated by commas, lines by CR LF,
// a quoted field holding anything with its quotes doubled.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        if (quoted) {
            if (character != QLatin1Char('"'))
                field += character;
            else if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('"'))
                field += text.at(++at);
            else
                quoted = false;
        } else if (character == QLatin1Char('"')) {
            quoted = true;
        } else if (character == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (character == QLatin1Char('\r') && text.mid(at, 2) == QLatin1String("\r\n")) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++at;
        } else {
            field += character;
        }
    }
    return records;
}

} // namespace

class TestResultsActions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesSelectedRowsAsTabSeparatedText();
    void opensDocumentsAndFoldersThroughTheSystem();
    void tellsWhenADocumentCannotBeOpened_data();
    void tellsWhenADocumentCannotBeOpened();
    void headerClicksSortAndReturnToWalkOrder();
    void exportsShownRowsAsCsvAndJson();
    void failedExportSaysSoAndKeepsTheEarlierFile_data();
    void failedExportSaysSoAndKeepsTheEarlierFile();
    void cancelStopsTheSurvey_data();
    void cancelStopsTheSurvey();
    void cancelStopsOtherWork_data();
    void cancelStopsOtherWork();
    void optionalColumnsChosenFromTheHeader();
    void columnsSizedToTheirContents();

private:
    // The path of a document of the tree as the program shows, copies and
    // exports it: with the system's own separator.
    QString shownPath(const char* relative) const
    {
        return QDir::toNativeSeparators(m_program->filePath(QString::fromUtf8(relative)));
    }
    // Writes the documents, in this order, into the tree and surveys it.
    bool survey(const DocumentTree& documents)
    {
        return m_program->write(documents) && m_program->launch();
    }

    // Started over an empty tree, which "Launch" surveys.
    std::unique_ptr<StartedWindow> m_program;
};

void TestResultsActions::init()
{
    m_program = std::make_unique<StartedWindow>();
    QVERIFY(m_program->started());
}

void TestResultsActions::cleanup()
{
    m_program.reset();
}

void TestResultsActions::copiesSelectedRowsAsTabSeparatedText()
{
    // Each folder's own document comes before its sub-folder's.
    QVERIFY(survey({ { "1/plain.psd", document(3, 640, 480, { layer("Background") }) },
        { "1/2/odd.psd",
            document(
                4, 10, 20, { layer("Tab\there"), layer("Say \"hi\""), layer("Hidden", true) }) },
        { "1/2/3/third.psd", document(1, 5, 6, {}) } }));
    const QString header
        = QStringLiteral("Path\tFile Name\tWidth in px\tHeight in px\tColor Mode\tLayer list\t"
                         "Has hidden layers\n");
    const QString first
        = shownPath("1/plain.psd") + QStringLiteral("\tplain.psd\t640\t480\tRGB\tBackground\tNo\n");
    // The layer list holds line feeds, a tab and quotes: one quoted cell.
    const QString second = shownPath("1/2/odd.psd")
        + QStringLiteral("\todd.psd\t10\t20\tCMYK\t\"Tab\there\nSay \"\"hi\"\"\nHidden\"\tYes\n");
    const QString third
        = shownPath("1/2/3/third.psd") + QStringLiteral("\tthird.psd\t5\t6\tGrayscale\t\tNo\n");

    // Rows 0 and 2 with a Ctrl click, in the order shown whatever the click order.
    clickRow(2);
    clickRow(0, Qt::ControlModifier);
    QTest::keyClick(resultsView(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), header + first + third);

    // A Shift click extends from the current row; the menu copies the same way.
    clickRow(1);
    clickRow(2, Qt::ShiftModifier);
    QVERIFY(chooseFromContextMenu(2, QStringLiteral("Copy Rows")));
    QCOMPARE(QApplication::clipboard()->text(), header + second + third);

    QTest::keyClick(resultsView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(resultsView(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), header + first + second + third);

    clickRow(1);
    QVERIFY(chooseFromContextMenu(1, QStringLiteral("Copy Path")));
    QCOMPARE(QApplication::clipboard()->text(), shownPath("1/2/odd.psd") + QLatin1Char('\n'));
}

void TestResultsActions::opensDocumentsAndFoldersThroughTheSystem()
{
    QVERIFY(survey({ { "a/one.psd", document(3, 1, 1) }, { "a/b/two.psd", document(3, 1, 1) } }));
    const QString one = m_program->filePath(QStringLiteral("a/one.psd"));
    const QString two = m_program->filePath(QStringLiteral("a/b/two.psd"));
    RecordedOpens opens;
    MessageBoxCollector boxes;

    // A double click is a click followed by a second press that Qt reports as a double click.
    clickRow(1);
    QTest::mouseDClick(resultsView()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 0));
    // Each is handed over once a worker has seen the document there.
    QTRY_COMPARE(opens.urls, QList<QUrl> { QUrl::fromLocalFile(two) });

    clickRow(0);
    QTest::keyClick(resultsView(), Qt::Key_Return);
    QTRY_COMPARE(opens.urls.size(), 2);
    QVERIFY(chooseFromContextMenu(1, QStringLiteral("Open")));
    QTRY_COMPARE(opens.urls.size(), 3);
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Show in Folder")));
    QTRY_COMPARE(opens.urls.size() + opens.programs.size(), 4);
    QList<QUrl> urls { QUrl::fromLocalFile(two), QUrl::fromLocalFile(one),
        QUrl::fromLocalFile(two) };
#ifdef Q_OS_WIN
    // Explorer shows the folder with the document selected.
    const QList<QStringList> explorer { { "explorer.exe", "/select,", shownPath("a/one.psd") } };
    QCOMPARE(opens.programs, explorer);
#else
    // The file manager shows the folder.
    urls << QUrl::fromLocalFile(m_program->filePath(QStringLiteral("a")));
    QCOMPARE(opens.programs.size(), 0);
#endif
    QCOMPARE(opens.urls, urls);
    QCOMPARE(boxes.seen().size(), 0);
}

void TestResultsActions::tellsWhenADocumentCannotBeOpened_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::newRow("gone since the survey") << true << "Open"
                                           << "The document is no longer there: ";
    QTest::newRow("gone, shown in its folder") << true << "Show in Folder"
                                               << "The document is no longer there: ";
    QTest::newRow("refused by the system") << false << "Open"
                                           << "The system could not open the document: ";
    QTest::newRow("folder refused by the system") << false << "Show in Folder"
                                                  << "The system could not show the folder: ";
}

void TestResultsActions::tellsWhenADocumentCannotBeOpened()
{
    QFETCH(bool, remove);
    QFETCH(QString, action);
    QFETCH(QString, expected);

    QVERIFY(survey({ { "doc.psd", document(3, 1, 1) } }));
    const QString path = m_program->filePath(QStringLiteral("doc.psd"));
    if (remove)
        QVERIFY(QFile::remove(path));
    RecordedOpens opens;
    opens.answer = false;
    MessageBoxCollector boxes;
    QVERIFY(chooseFromContextMenu(0, action));
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, action);
    QVERIFY2(boxes.seen().at(0).text.startsWith(expected), qPrintable(boxes.seen().at(0).text));
    QCOMPARE(opens.urls.size(), remove ? 0 : 1);
}

void TestResultsActions::headerClicksSortAndReturnToWalkOrder()
{
    // Widths that sort differently as numbers and as texts; names that sort
    // differently by collation and by bytes.
    QVERIFY(survey({ { "1/b.psd", document(3, 100, 1) }, { "1/2/C.psd", document(3, 9, 1) },
        { "1/2/3/a.psd", document(3, 10, 1) }, { "1/2/3/4/D.psd", document(3, 100, 1) } }));
    const QStringList walk = { "b.psd", "C.psd", "a.psd", "D.psd" };
    QCOMPARE(shownTable().column(0), walk);

    clickHeader(1);
    QCOMPARE(shownTable().column(1), (QStringList { "9", "10", "100", "100" }));
    QCOMPARE(shownTable().column(0).last(), QStringLiteral("D.psd")); // ties keep walk order
    clickHeader(1);
    QCOMPARE(shownTable().column(1), (QStringList { "100", "100", "10", "9" }));
    QCOMPARE(shownTable().column(0).first(), QStringLiteral("b.psd"));
    // A sorted row still names its own document's path (what a hover reads).
    QVERIFY(resultsView()->model()->index(0, 0).data(kPathRole).toByteArray().endsWith(
        QDir::toNativeSeparators(QStringLiteral("/1/b.psd")).toUtf8()));
    QCOMPARE(resultsView()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(1);
    QCOMPARE(shownTable().column(0), walk);
    QVERIFY(!resultsView()->horizontalHeader()->isSortIndicatorShown());

    // The chosen order stays through filtering and reset; the selection
    // follows its document.
    clickHeader(0);
    const QStringList by_name = { "a.psd", "b.psd", "C.psd", "D.psd" };
    QCOMPARE(shownTable().column(0), by_name);
    clickRow(2);
    clickHeader(0);
    QCOMPARE(shownTable().column(0), (QStringList { "D.psd", "C.psd", "b.psd", "a.psd" }));
    QCOMPARE(resultsView()->selectionModel()->selectedRows().value(0).row(), 1);
    clickHeader(0);
    clickHeader(0);
    QVERIFY(typeText(filterPage()->file_name_filter_ui->widget(), QStringLiteral("psd")));
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(shownTable().column(0), by_name);
    QVERIFY(clickButton(resetFiltersButton()));
    QCOMPARE(shownTable().column(0), by_name);
    clickHeader(0);
    clickHeader(0);
    QVERIFY(m_program->launch());
    QCOMPARE(shownTable().column(0), walk);
}

void TestResultsActions::exportsShownRowsAsCsvAndJson()
{
    // Texts a spreadsheet would run as formulas, a name with a line feed, a
    // mode without a text; the rows sorted so that shown order is not walk order.
    QVERIFY(survey(
        { { "1/-minus.psd", document(3, 640, 480, { layer("=HYPERLINK(x)"), layer("Sky") }) },
            { "1/2/odd.psd", document(5, 800, 20, { layer("line\nfeed"), layer("@at", true) }) },
            { "1/2/3/none.psd", document(1, 1, 1, {}) } }));
    QVERIFY(clickButton(resetFiltersButton()));
    clickHeader(1);
    clickHeader(1);
    QCOMPARE(shownTable().column(0), (QStringList { "odd.psd", "-minus.psd", "none.psd" }));

    const QString csv_path = m_program->filePath(QStringLiteral("out/rows.csv"));
    QVERIFY(QDir().mkpath(m_program->filePath(QStringLiteral("out"))));
    QList<MessageBoxSeen> boxes;
    QVERIFY(exportThroughMenu(csv_path, &boxes));
    QByteArray csv = readFile(csv_path);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(parseCsv(QString::fromUtf8(csv.mid(3))),
        (QList<QStringList> { { "Path", "File Name", "Width in px", "Height in px", "Color Mode",
                                  "Layer list", "Has hidden layers" },
            { shownPath("1/2/odd.psd"), "odd.psd", "800", "20", "", "line\nfeed\n@at", "Yes" },
            { shownPath("1/-minus.psd"), "'-minus.psd", "640", "480", "RGB", "'=HYPERLINK(x)\nSky",
                "No" },
            { shownPath("1/2/3/none.psd"), "none.psd", "1", "1", "Grayscale", "", "No" } }));

    // JSON: the exact texts, the layers as a list, whatever the file name's case.
    const QString json_path = m_program->filePath(QStringLiteral("out/rows.JSON"));
    QVERIFY(exportThroughMenu(json_path, &boxes));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(readFile(json_path), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray expected {
        QJsonObject { { "path", shownPath("1/2/odd.psd") }, { "name", "odd.psd" }, { "width", 800 },
            { "height", 20 }, { "color_mode", QJsonValue::Null }, { "color_mode_number", 5 },
            { "layers", QJsonArray { "line\nfeed", "@at" } }, { "hidden", true } },
        QJsonObject { { "path", shownPath("1/-minus.psd") }, { "name", "-minus.psd" },
            { "width", 640 }, { "height", 480 }, { "color_mode", "RGB" },
            { "color_mode_number", 3 }, { "layers", QJsonArray { "=HYPERLINK(x)", "Sky" } },
            { "hidden", false } },
        QJsonObject { { "path", shownPath("1/2/3/none.psd") }, { "name", "none.psd" },
            { "width", 1 }, { "height", 1 }, { "color_mode", "Grayscale" },
            { "color_mode_number", 1 }, { "layers", QJsonArray {} }, { "hidden", false } },
    };
    QCOMPARE(json.array(), expected);

    // A name without an extension takes the one of the type chosen (CSV first).
    QVERIFY(exportThroughMenu(m_program->filePath(QStringLiteral("out/plain")), &boxes));
    QCOMPARE(readFile(m_program->filePath(QStringLiteral("out/plain.csv"))), csv);
    QCOMPARE(boxes.size(), 0);
}

void TestResultsActions::failedExportSaysSoAndKeepsTheEarlierFile_data()
{
    // Both fail for root as well: a folder that is a file, and a write beyond
    // the process's file size limit, which only POSIX systems have.
    QTest::addColumn<bool>("size_limit");
    QTest::newRow("the folder is a file") << false;
#ifndef Q_OS_WIN
    QTest::newRow("the disk takes no more") << true;
#endif
}

void TestResultsActions::failedExportSaysSoAndKeepsTheEarlierFile()
{
    QFETCH(bool, size_limit);
    QVERIFY(survey({ { "doc.psd", document(3, 1, 1, { layer(std::string(300, 'x')) }) } }));
    const QString earlier = m_program->filePath(QStringLiteral("earlier.csv"));
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("earlier text\n") == 13);
    file.close();
    const QString target
        = size_limit ? earlier : m_program->filePath(QStringLiteral("earlier.csv/rows.csv"));

#ifndef Q_OS_WIN
    rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_DFL);
    });
    if (size_limit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
#endif
    QList<MessageBoxSeen> boxes;
    QVERIFY(exportThroughMenu(target, &boxes));
#ifndef Q_OS_WIN
    setrlimit(RLIMIT_FSIZE, &before);
#endif
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Export Shown Rows"));
    QVERIFY2(boxes.at(0).text.startsWith(QStringLiteral("The rows could not be written to %1: ")
                                             .arg(QDir::toNativeSeparators(target))),
        qPrintable(boxes.at(0).text));
    QCOMPARE(readFile(earlier), QByteArray("earlier text\n"));
    // Nothing is left behind beside it.
    QCOMPARE(
        QDir(m_program->path()).entryList(QDir::Files), (QStringList { "doc.psd", "earlier.csv" }));
}

void TestResultsActions::cancelStopsTheSurvey_data()
{
    QTest::addColumn<int>("cancel_after_read");
    QTest::addColumn<int>("expected_rows");
    // -1: while the folders are still being walked.
    QTest::newRow("while walking") << -1 << 0;
    QTest::newRow("while reading") << 7 << 7;
}

void TestResultsActions::cancelStopsTheSurvey()
{
    QFETCH(int, cancel_after_read);
    QFETCH(int, expected_rows);

    constexpr int kFolders = 6;
    constexpr int kPerFolder = 10;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int index = 0; index < kPerFolder; ++index) {
            QVERIFY(writeDocument(
                m_program->filePath(QStringLiteral("f%1/d%2.psd").arg(folder).arg(index)),
                document(3, 1, 1)));
        }
    }

    // No waiting for the dialog: it shows at the first step, and the hook
    // presses "Cancel" at a known point of the survey. The reading waits at
    // that point until "Cancel" has been pressed.
    SurveyProgress::setDialogDelay(std::chrono::milliseconds(0));
    QSemaphore cancelled;
    bool pressed = false;
    SurveyProgress::setReadHook([&](std::size_t read) {
        if (static_cast<int>(read) == cancel_after_read)
            cancelled.acquire();
    });
    int steps_shown = 0;
    SurveyProgress::setStepHook([&](QProgressDialog& dialog) {
        ++steps_shown;
        QVERIFY(dialog.isVisible() && dialog.isModal());
        const bool reading = dialog.maximum() > 0;
        if (!pressed
            && ((cancel_after_read < 0 && !reading)
                || (reading && dialog.value() == cancel_after_read))) {
            auto* cancel = dialog.findChild<QPushButton*>();
            QVERIFY(cancel != nullptr);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            pressed = true;
            cancelled.release();
        }
    });
    auto restore = qScopeGuard([] {
        SurveyProgress::setStepHook({});
        SurveyProgress::setReadHook({});
        SurveyProgress::setDialogDelay(std::chrono::milliseconds(500));
    });

    MessageBoxCollector boxes;
    QVERIFY(clickButton(launchButton()));
    QVERIFY(steps_shown > 0);
    QCOMPARE(static_cast<int>(analyze_image->hashed_data->rowCount()), expected_rows);
    QCOMPARE(shownTable().rows.size(), expected_rows);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Survey stopped"));
    QVERIFY(boxes.seen().at(0).text.contains(QString::number(expected_rows)));
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // Without Cancel the same survey reads everything.
    SurveyProgress::setStepHook({});
    SurveyProgress::setReadHook({});
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(static_cast<int>(analyze_image->hashed_data->rowCount()), kFolders * kPerFolder);
    QCOMPARE(boxes.seen().size(), 1);
}

void TestResultsActions::cancelStopsOtherWork_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("label");
    QTest::newRow("filtering") << QStringLiteral("filter") << QStringLiteral("Rows filtered");
    QTest::newRow("sorting") << QStringLiteral("sort") << QStringLiteral("Rows sorted");
    QTest::newRow("selecting all") << QStringLiteral("select") << QStringLiteral("Rows selected");
    QTest::newRow("copying") << QStringLiteral("copy") << QStringLiteral("Rows copied");
    QTest::newRow("exporting") << QStringLiteral("export") << QStringLiteral("Rows exported");
}

// Whatever the window is busy with shows the progress dialog once it takes
// long enough, and "Cancel" leaves everything as it was before.
void TestResultsActions::cancelStopsOtherWork()
{
    QFETCH(QString, work);
    QFETCH(QString, label);
    QVERIFY(survey({ { "1/b.psd", document(3, 100, 1) }, { "1/2/a.psd", document(4, 9, 1) } }));
    const QStringList walk = { "b.psd", "a.psd" };
    QCOMPARE(shownTable().column(0), walk);
    clickRow(0);
    if (work != QLatin1String("select"))
        clickRow(1, Qt::ShiftModifier);
    const QList<int> selected = ::window->results_menu->results_actions->selectedRows();
    QApplication::clipboard()->setText(QStringLiteral("earlier"));
    const QString target = m_program->filePath(QStringLiteral("rows.csv"));
    // A finished filter would keep one row.
    QVERIFY(typeText(filterPage()->file_name_filter_ui->widget(), QStringLiteral("b.psd")));

    // No waiting for the dialog: it shows at the first step, and the hook
    // presses "Cancel" there.
    SurveyProgress::setDialogDelay(std::chrono::milliseconds(0));
    QStringList labels;
    SurveyProgress::setStepHook([&](QProgressDialog& dialog) {
        // The export dialog's folder is asked after first, with a dialog of its own.
        if (!dialog.labelText().startsWith(label))
            return;
        labels << dialog.labelText();
        QVERIFY(dialog.isVisible() && dialog.isModal());
        if (!dialog.wasCanceled())
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    });
    auto restore = qScopeGuard([] {
        SurveyProgress::setStepHook({});
        SurveyProgress::setDialogDelay(std::chrono::milliseconds(500));
    });

    QList<MessageBoxSeen> boxes;
    if (work == QLatin1String("filter"))
        QVERIFY(clickButton(applyFilterButton()));
    else if (work == QLatin1String("sort"))
        clickHeader(0);
    else if (work == QLatin1String("select"))
        QTest::keyClick(resultsView(), Qt::Key_A, Qt::ControlModifier);
    else if (work == QLatin1String("copy"))
        QTest::keyClick(resultsView(), Qt::Key_C, Qt::ControlModifier);
    else
        QVERIFY(exportThroughMenu(target, &boxes));
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

    QVERIFY(!labels.isEmpty());
    QVERIFY2(labels.first().startsWith(label), qPrintable(labels.first()));
    QCOMPARE(shownTable().column(0), walk);
    QVERIFY(!resultsView()->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(::window->results_menu->results_actions->selectedRows(), selected);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("earlier"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(boxes.size(), 0);

    // Without Cancel the same work is done.
    restore.dismiss();
    SurveyProgress::setStepHook({});
    SurveyProgress::setDialogDelay(std::chrono::milliseconds(500));
    if (work == QLatin1String("filter")) {
        QVERIFY(clickButton(applyFilterButton()));
        QCOMPARE(shownTable().column(0), QStringList { "b.psd" });
    } else if (work == QLatin1String("sort")) {
        clickHeader(0);
        QCOMPARE(shownTable().column(0), (QStringList { "a.psd", "b.psd" }));
    } else if (work == QLatin1String("select")) {
        QTest::keyClick(resultsView(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(::window->results_menu->results_actions->selectedRows(), (QList<int> { 0, 1 }));
    } else if (work == QLatin1String("copy")) {
        QTest::keyClick(resultsView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3);
    } else {
        QVERIFY(exportThroughMenu(target, &boxes));
        QTRY_VERIFY(QFile::exists(target));
    }
}

// The optional columns come from the header's menu: off at first, read for the
// rows already shown when chosen, sortable, copied and exported, and
// remembered in a file of their own while config.ini stays as it was.
void TestResultsActions::optionalColumnsChosenFromTheHeader()
{
    using stratavue::testing::ImageResourceSpec;
    stratavue::testing::PsdSpec print = document(3, 64, 64, { layer("Back"), layer("Note", true) });
    print.resources = { ImageResourceSpec {
        1005, { 0x01, 0x5E, 0x00, 0x00, 0, 1, 0, 2, 0x01, 0x5E, 0x00, 0x00, 0, 1, 0, 2 } } };
    stratavue::testing::PsdSpec deep = document(3, 32, 32, { layer("One") });
    deep.depth = 16;
    QVERIFY(
        survey({ { QStringLiteral("print.psd"), print }, { QStringLiteral("deep.psd"), deep } }));
    const QByteArray config = m_program->directory().readConfig();
    const QString view_ini
        = QDir(m_program->directory().path()).filePath(QStringLiteral("view.ini"));
    QCOMPARE(shownTable().headers.size(), 6);
    QVERIFY(!QFileInfo::exists(view_ini));

    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Resolution")));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Problems")));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Depth")));
    ShownTable shown = shownTable();
    QCOMPARE(shown.headers.mid(6),
        QStringList(
            { QStringLiteral("Depth"), QStringLiteral("Resolution"), QStringLiteral("Problems") }));
    // The rows come in the folder's listing order, which is each system's own.
    const bool print_first = shown.column(0).value(0) == QStringLiteral("print.psd");
    const auto inRowOrder = [print_first](const char* of_print, const char* of_deep) {
        return print_first ? QStringList { of_print, of_deep } : QStringList { of_deep, of_print };
    };
    QCOMPARE(shown.column(0), inRowOrder("print.psd", "deep.psd"));
    QCOMPARE(shown.column(6), inRowOrder("8", "16"));
    QCOMPARE(shown.column(7), inRowOrder("350.00", ""));
    QCOMPARE(shown.column(8), inRowOrder("Hidden layers at any depth", ""));

    // Sorted by resolution, the document that records none comes first.
    clickHeader(7);
    QTRY_COMPARE(shownTable().column(0), QStringList({ "deep.psd", "print.psd" }));

    resultsView()->selectAll();
    QTest::keySequence(resultsView(), QKeySequence::Copy);
    // The header line, and the end of the row of print.psd (its layer list spans
    // two lines of the quoted cell).
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.section(QLatin1Char('\n'), 0, 0)
                 .endsWith(QStringLiteral("\tDepth\tResolution\tProblems")),
        qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("\t8\t350.00\tHidden layers at any depth\n")),
        qPrintable(copied));

    const QString exported = m_program->filePath(QStringLiteral("rows.json"));
    QList<MessageBoxSeen> boxes;
    QVERIFY(exportThroughMenu(exported, &boxes));
    QTRY_VERIFY(QFileInfo::exists(exported));
    const QJsonArray rows = QJsonDocument::fromJson(readFile(exported)).array();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("print.psd"));
    QCOMPARE(first.value(QStringLiteral("resolution")).toDouble(), 350.0);
    QCOMPARE(first.value(QStringLiteral("problems")).toArray(),
        QJsonArray({ QStringLiteral("hidden-layers") }));
    QCOMPARE(first.value(QStringLiteral("depth")).toInt(), 8);

    QCOMPARE(m_program->directory().readConfig(), config);
    // Beside the folder the export went to, which the next export starts in.
    const QByteArray folders
        = "[Folders]\nexported = " + QDir::toNativeSeparators(m_program->path()).toUtf8() + "\n\n";
    QCOMPARE(readFile(view_ini),
        QByteArray("[Results]\ncolumns = depth,resolution,problems\n\n") + folders);

    // The next start shows them from its first run on, read with the rows.
    QVERIFY(m_program->restart());
    QVERIFY(m_program->launch());
    QTRY_COMPARE(shownTable().headers.size(), 9);
    QCOMPARE(shownTable().column(7), inRowOrder("350.00", ""));

    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Depth")));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Resolution")));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Problems")));
    QCOMPARE(shownTable().headers.size(), 6);
    QCOMPARE(readFile(view_ini), QByteArray("[Results]\ncolumns = \n\n") + folders);
}

// Displaying the rows gives the six columns their fixed widths and sizes the
// optional ones to their contents; a column fitted to its contents afterwards,
// as a double click on its title's edge does, is measured as ever.
void TestResultsActions::columnsSizedToTheirContents()
{
    using stratavue::testing::ImageResourceSpec;
    const std::string profile = "A colour profile whose description runs long, as some do";
    stratavue::testing::PsdSpec spec = document(3, 8, 8, { layer("Layer") });
    spec.resources
        = { ImageResourceSpec { 1039, stratavue::testing::iccProfile({ { "", profile } }) } };
    const QString name = QStringLiteral(
        "a-document-whose-file-name-is-longer-than-the-three-hundred-and-fifty-pixels.psd");
    QVERIFY(survey({ { name, spec } }));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Profile")));
    QTableView* view = resultsView();
    QCOMPARE(shownTable().column(6), QStringList({ QString::fromStdString(profile) }));
    const int profile_width
        = view->fontMetrics().horizontalAdvance(QString::fromStdString(profile));
    QVERIFY2(
        view->columnWidth(6) >= profile_width, qPrintable(QString::number(view->columnWidth(6))));
    QCOMPARE(view->columnWidth(0), 350);
    for (int column = 1; column < 6; ++column)
        QCOMPARE(view->columnWidth(column), 120);

    view->resizeColumnToContents(0);
    QVERIFY2(view->columnWidth(0) >= view->fontMetrics().horizontalAdvance(name),
        qPrintable(QString::number(view->columnWidth(0))));
}

QTEST_MAIN(TestResultsActions)
#include "test_results_actions.moc"
