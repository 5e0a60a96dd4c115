// What a user does with the rows once they are shown: selecting and copying
// them, opening a document or its folder, sorting by a column, and stopping a
// long survey.

#include "gui_session.h"
#include "psd_writer.h"

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "pages/create_file_filter_tab.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/results_view_actions.h"
#include "window/survey_progress.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <vector>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

QTableView* resultsView()
{
    return ::window->results_menu->results_field->widget();
}

QPushButton* launchButton()
{
    return ::window->results_menu->launchapp_ui->widget();
}

CreateFileFilterTab* filterPage()
{
    return static_cast<CreateFileFilterTab*>(::window->file_tab->create_tab);
}

QPoint cellCentre(int row, int column)
{
    return resultsView()->visualRect(resultsView()->model()->index(row, column)).center();
}

void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(resultsView()->viewport(), Qt::LeftButton, modifiers, cellCentre(row, 0));
}

void clickHeader(int column)
{
    QHeaderView* header = resultsView()->horizontalHeader();
    const int middle = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(middle, header->height() / 2));
}

// Opens the context menu on row as a right click does and clicks the entry
// called text once the menu shows; false when there is no such enabled entry.
bool chooseFromContextMenu(int row, const QString& text)
{
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                QTest::mouseClick(
                    menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        }
        menu->close();
    });
    poll.start();
    const QPoint position = cellCentre(row, 0);
    QTest::mouseClick(resultsView()->viewport(), Qt::RightButton, Qt::NoModifier, position);
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, position, resultsView()->viewport()->mapToGlobal(position));
    QApplication::sendEvent(resultsView()->viewport(), &event);
    return chosen;
}

// Records what would have been handed to the system instead of starting a program.
struct RecordedOpens {
    QList<QUrl> urls;
    bool answer = true;

    RecordedOpens()
    {
        setUrlOpener([this](const QUrl& url) {
            urls << url;
            return answer;
        });
    }
    ~RecordedOpens() { setUrlOpener({}); }
    RecordedOpens(const RecordedOpens&) = delete;
    RecordedOpens& operator=(const RecordedOpens&) = delete;
};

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
    void cancelStopsTheSurvey_data();
    void cancelStopsTheSurvey();

private:
    // Writes the documents, in this order, into the tree and surveys it.
    bool survey(const std::vector<std::pair<QString, stratavue::testing::PsdSpec>>& documents);

    std::unique_ptr<QTemporaryDir> m_tree;
    std::unique_ptr<ProgramDirectory> m_directory;
    std::unique_ptr<Session> m_session;
};

void TestResultsActions::init()
{
    // "Launch" surveys the folder that the settings file names.
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
    m_directory = std::make_unique<ProgramDirectory>(
        ProgramDirectory::defaultConfig(QStringLiteral("en"), m_tree->path()));
    m_session = std::make_unique<Session>(*m_directory);
    QVERIFY(showMainWindow());
}

void TestResultsActions::cleanup()
{
    m_session.reset();
    m_directory.reset();
    m_tree.reset();
}

bool TestResultsActions::survey(
    const std::vector<std::pair<QString, stratavue::testing::PsdSpec>>& documents)
{
    for (const auto& [name, spec] : documents) {
        if (!writeDocument(m_tree->filePath(name), spec)) {
            qWarning("cannot write %s", qPrintable(name));
            return false;
        }
    }
    MessageBoxCollector boxes;
    if (!clickButton(launchButton())) {
        qWarning("Launch not clicked");
        return false;
    }
    if (!boxes.seen().isEmpty()) {
        qWarning("a box: %s", qPrintable(boxes.seen().at(0).text));
        return false;
    }
    return resultsView()->model() != nullptr;
}

void TestResultsActions::copiesSelectedRowsAsTabSeparatedText()
{
    // Each folder's own document comes before its sub-folder's.
    QVERIFY(survey({ { "1/plain.psd", document(3, 640, 480, { layer("Background") }) },
        { "1/2/odd.psd",
            document(
                4, 10, 20, { layer("Tab\there"), layer("Say \"hi\""), layer("Hidden", true) }) },
        { "1/2/3/third.psd", document(1, 5, 6, {}) } }));
    const QString tree = m_tree->path();
    const QString header
        = QStringLiteral("Path\tFile Name\tWidth in px\tHeight in px\tColor Mode\tLayer list\t"
                         "Has hidden layers\n");
    const QString first
        = tree + QStringLiteral("/1/plain.psd\tplain.psd\t640\t480\tRGB\tBackground\tNo\n");
    // The layer list holds line feeds, a tab and quotes: one quoted cell.
    const QString second = tree
        + QStringLiteral(
            "/1/2/odd.psd\todd.psd\t10\t20\tCMYK\t\"Tab\there\nSay \"\"hi\"\"\nHidden\"\tYes\n");
    const QString third
        = tree + QStringLiteral("/1/2/3/third.psd\tthird.psd\t5\t6\tGrayscale\t\tNo\n");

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
    QCOMPARE(QApplication::clipboard()->text(), tree + QStringLiteral("/1/2/odd.psd\n"));
}

void TestResultsActions::opensDocumentsAndFoldersThroughTheSystem()
{
    QVERIFY(survey({ { "a/one.psd", document(3, 1, 1) }, { "a/b/two.psd", document(3, 1, 1) } }));
    const QString one = m_tree->filePath(QStringLiteral("a/one.psd"));
    const QString two = m_tree->filePath(QStringLiteral("a/b/two.psd"));
    RecordedOpens opens;
    MessageBoxCollector boxes;

    // A double click is a click followed by a second press that Qt reports as a double click.
    clickRow(1);
    QTest::mouseDClick(resultsView()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 0));
    QCOMPARE(opens.urls, QList<QUrl> { QUrl::fromLocalFile(two) });

    clickRow(0);
    QTest::keyClick(resultsView(), Qt::Key_Return);
    QVERIFY(chooseFromContextMenu(1, QStringLiteral("Open")));
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Show in Folder")));
    QCOMPARE(opens.urls,
        (QList<QUrl> { QUrl::fromLocalFile(two), QUrl::fromLocalFile(one), QUrl::fromLocalFile(two),
            QUrl::fromLocalFile(m_tree->filePath(QStringLiteral("a"))) }));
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
    const QString path = m_tree->filePath(QStringLiteral("doc.psd"));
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
    QVERIFY(clickButton(filterPage()->apply_filter->widget()));
    QCOMPARE(shownTable().column(0), by_name);
    QVERIFY(clickButton(filterPage()->remove_filter->widget()));
    QCOMPARE(shownTable().column(0), by_name);
    clickHeader(0);
    clickHeader(0);
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(shownTable().column(0), walk);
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
                m_tree->filePath(QStringLiteral("f%1/d%2.psd").arg(folder).arg(index)),
                document(3, 1, 1)));
        }
    }

    // No waiting for the dialog: it shows at the first step, and the hook
    // presses "Cancel" at a known point of the survey.
    SurveyProgress::setDialogDelay(std::chrono::milliseconds(0));
    int steps_shown = 0;
    SurveyProgress::setStepHook([&](QProgressDialog& dialog) {
        ++steps_shown;
        QVERIFY(dialog.isVisible() && dialog.isModal());
        const bool reading = dialog.maximum() > 0;
        if ((cancel_after_read < 0 && !reading)
            || (reading && dialog.value() == cancel_after_read)) {
            auto* cancel = dialog.findChild<QPushButton*>();
            QVERIFY(cancel != nullptr);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    auto restore = qScopeGuard([] {
        SurveyProgress::setStepHook({});
        SurveyProgress::setDialogDelay(std::chrono::milliseconds(500));
    });

    MessageBoxCollector boxes;
    QVERIFY(clickButton(launchButton()));
    QVERIFY(steps_shown > 0);
    QCOMPARE(int(analyze_image->hashed_data->rowCount()), expected_rows);
    QCOMPARE(shownTable().rows.size(), expected_rows);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Survey stopped"));
    QVERIFY(boxes.seen().at(0).text.contains(QString::number(expected_rows)));
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // Without Cancel the same survey reads everything.
    SurveyProgress::setStepHook({});
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(int(analyze_image->hashed_data->rowCount()), kFolders * kPerFolder);
    QCOMPARE(boxes.seen().size(), 1);
}

QTEST_MAIN(TestResultsActions)
#include "test_results_actions.moc"
