// The everyday handling of the window, driven as a user does: Return in a
// filter field, a folder dropped on the window, Ctrl+O and F5, the dialogs
// opening at the last folder used, the export's suggested name and what the
// status bar says of it, the progress dialog naming the work, and the system
// saying it could not show a folder.

#include "app/instances.h"
#include "app/view_settings.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "psd_writer.h"
#include "widgets/new_widgets.h"
#include "window/main_window.h"
#include "window/survey_progress.h"

#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

using stratavue::testing::document;

namespace {

const DocumentTree kTree { { QStringLiteral("wide.psd"), document(3, 3000, 10) },
    { QStringLiteral("narrow.psd"), document(3, 10, 10) },
    { QStringLiteral("sub/tall.psd"), document(3, 10, 4000) } };

QStringList shownNames()
{
    QStringList names = shownTable().column(0);
    names.sort();
    return names;
}

// The folder the next folder dialog opens in, as it shows; the dialog is
// answered with answer.
std::unique_ptr<ModalAnswer> readNextFolderDialog(QString* opened_in, const QString& answer)
{
    return whenModalOpens<QFileDialog>([opened_in, answer](QFileDialog* dialog) {
        *opened_in = dialog->directory().absolutePath();
        auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name_field == nullptr || answer.isEmpty()) {
            dialog->reject();
            return;
        }
        name_field->setText(QDir::toNativeSeparators(answer));
        static_cast<QDialog*>(dialog)->accept();
    });
}

} // namespace

class TestWindowHandling : public QObject {
    Q_OBJECT

private slots:
    void returnInAFilterFieldApplies_data();
    void returnInAFilterFieldApplies();
    void droppedFolderIsSurveyed();
    void shortcutsChooseAndLaunch();
    void dialogsOpenAtTheLastFolder();
    void exportSuggestsANameAndSaysWhereItWent();
    void progressDialogSaysWhatItDoes();
    void folderThatCannotBeShownIsTold();
    void fileNameStaysInViewScrolledSideways();
};

void TestWindowHandling::returnInAFilterFieldApplies_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("file name") << "file name" << QStringList { "narrow.psd" };
    QTest::newRow("least width") << "least width" << QStringList { "wide.psd" };
    QTest::newRow("least height") << "least height" << QStringList { "tall.psd" };
}

void TestWindowHandling::returnInAFilterFieldApplies()
{
    QFETCH(QString, field);
    QFETCH(QStringList, shown);
    const StartedWindow program(kTree);
    QVERIFY(program.started());
    QVERIFY(program.launch());
    CreateFileFilterTab* page = filterPage();
    QWidget* target = nullptr;
    if (field == QLatin1String("file name")) {
        QVERIFY(typeText(page->file_name_filter_ui->widget(), QStringLiteral("narrow")));
        target = page->file_name_filter_ui->widget();
    } else {
        QSpinBox* spin = field == QLatin1String("least width")
            ? page->min_width_resolution_ui->widget()
            : page->min_height_resolution_ui->widget();
        // Typed, not yet taken: Return takes it and applies.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, QStringLiteral("2000"));
        target = spin;
    }
    QCOMPARE(shownNames().size(), 3);
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(shownNames(), shown);
}

// A folder dropped on the window becomes the current folder and is surveyed.
void TestWindowHandling::droppedFolderIsSurveyed()
{
    const StartedWindow program(kTree, WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(program.path()) });
    const QPoint middle = ::window->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(::window, &enter);
    QVERIFY(enter.isAccepted());
    auto* drop = new QDropEvent(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::postEvent(::window, drop);
    QTRY_VERIFY(resultsView()->model() != nullptr && resultsView()->model()->rowCount() == 3);
    QCOMPARE(folderLabel()->text(), QDir::toNativeSeparators(program.path()));
    QCOMPARE(shownNames(), (QStringList { "narrow.psd", "tall.psd", "wide.psd" }));

    // What is no local folder is not taken.
    QMimeData web;
    web.setUrls({ QUrl(QStringLiteral("https://example.com/art/")) });
    QDragEnterEvent refused(middle, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(::window, &refused);
    QVERIFY(!refused.isAccepted());
}

// Ctrl+O chooses a folder, F5 surveys it.
void TestWindowHandling::shortcutsChooseAndLaunch()
{
    const StartedWindow program(kTree, WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    {
        const auto answer = answerNextFolderDialog(program.path());
        QTest::keySequence(::window, QKeySequence::Open);
        QTRY_COMPARE(folderLabel()->text(), QDir::toNativeSeparators(program.path()));
    }
    QCOMPARE(resultsView()->model(), nullptr);
    // The window is the active one again once the dialog has gone.
    ::window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(::window));
    QTest::keyClick(::window, Qt::Key_F5);
    QTRY_VERIFY(resultsView()->model() != nullptr);
    QCOMPARE(resultsView()->model()->rowCount(), 3);
}

// The folder dialog opens where it was last answered, in this run and the
// next, while that folder is there.
void TestWindowHandling::dialogsOpenAtTheLastFolder()
{
    StartedWindow program(kTree, WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    const QString sub = program.filePath(QStringLiteral("sub"));
    QString opened_in;
    {
        const auto answer = readNextFolderDialog(&opened_in, sub);
        QVERIFY(clickButton(selectFolderButton()));
        QTRY_VERIFY(!opened_in.isEmpty());
    }
    QCOMPARE(folderLabel()->text(), QDir::toNativeSeparators(sub));
    QVERIFY(program.restart());
    opened_in.clear();
    {
        const auto answer = readNextFolderDialog(&opened_in, sub);
        QVERIFY(clickButton(selectFolderButton()));
        QTRY_VERIFY(!opened_in.isEmpty());
    }
    QCOMPARE(QDir(opened_in), QDir(sub));
    // config.ini keeps its own form: the folder lives in view.ini.
    QVERIFY(!program.directory().readConfig().contains(sub.toUtf8()));

    // A folder gone since opens the dialog in the home folder.
    QVERIFY(QDir(sub).removeRecursively());
    opened_in.clear();
    {
        const auto answer = readNextFolderDialog(&opened_in, QString());
        QVERIFY(clickButton(selectFolderButton()));
        QTRY_VERIFY(!opened_in.isEmpty());
    }
    QCOMPARE(QDir(opened_in), QDir::home());
}

// Export suggests the folder's name and the day's date, opens where the last
// export went, and the status bar says how many rows went where.
void TestWindowHandling::exportSuggestsANameAndSaysWhereItWent()
{
    const StartedWindow program(kTree);
    QVERIFY(program.started());
    QVERIFY(program.launch());
    const QString name = QDir(program.path()).dirName() + QLatin1Char(' ')
        + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv");
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("rows.csv"));
    FileDialogSeen seen;
    {
        const auto answer = answerNextSaveDialog(target, &seen);
        QVERIFY(chooseFromContextMenu(0, QStringLiteral("Export Shown Rows…")));
        QTRY_VERIFY(QFile::exists(target));
    }
    QVERIFY(seen.shown);
    QCOMPARE(seen.file_name, name);
    QCOMPARE(QDir(seen.directory), QDir(program.path()));
    QTRY_VERIFY(::window->statusBar()->currentMessage().contains(QDir::toNativeSeparators(target)));
    QVERIFY2(::window->statusBar()->currentMessage().startsWith(QStringLiteral("Rows saved: 3")),
        qPrintable(::window->statusBar()->currentMessage()));

    // The next export opens where this one went.
    {
        const auto answer = answerNextSaveDialog(QString(), &seen);
        QVERIFY(chooseFromContextMenu(0, QStringLiteral("Export Shown Rows…")));
        QTRY_VERIFY(seen.shown);
    }
    QCOMPARE(QDir(seen.directory), QDir(elsewhere.path()));
}

// The progress dialog says what work it waits for.
void TestWindowHandling::progressDialogSaysWhatItDoes()
{
    const StartedWindow program(kTree);
    QVERIFY(program.started());
    QStringList titles;
    SurveyProgress::setDialogDelay(std::chrono::milliseconds(0));
    SurveyProgress::setStepHook([&titles](QProgressDialog& dialog) {
        if (!titles.contains(dialog.windowTitle()))
            titles << dialog.windowTitle();
    });
    auto restore = qScopeGuard([] {
        SurveyProgress::setStepHook({});
        SurveyProgress::setDialogDelay(std::chrono::milliseconds(500));
    });
    QVERIFY(program.launch());
    QVERIFY2(titles.contains(QStringLiteral("Survey in progress")), qPrintable(titles.join('|')));
    QVERIFY2(titles.contains(QStringLiteral("Filtering rows")), qPrintable(titles.join('|')));
    titles.clear();
    QHeaderView* header = resultsView()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    QTRY_VERIFY(!titles.isEmpty());
    QCOMPARE(titles, QStringList { QStringLiteral("Sorting rows") });
}

#ifndef Q_OS_WIN
// When the system has no program to show a folder with, the user hears of it,
// also though the system's opener started.
void TestWindowHandling::folderThatCannotBeShownIsTold()
{
    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    auto restore = qScopeGuard([path] { qputenv("PATH", path); });

    const StartedWindow program(kTree);
    QVERIFY(program.started());
    QVERIFY(program.launch());
    MessageBoxCollector boxes;
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Show in Folder")));
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Show in Folder"));
    QVERIFY2(
        boxes.seen().at(0).text.startsWith(QStringLiteral("The system could not show the folder")),
        qPrintable(boxes.seen().at(0).text));
}
#else
void TestWindowHandling::folderThatCannotBeShownIsTold()
{
    QSKIP("Explorer starts for every folder on Windows");
}
#endif

// Scrolled sideways, the table keeps its file names in view at the left edge,
// painted as they are unscrolled, and the mouse finds them there.
void TestWindowHandling::fileNameStaysInViewScrolledSideways()
{
    StartedWindow program(kTree);
    QVERIFY(program.started());
    // Every optional column, so that the rows are wider than the view.
    QFile view_ini(QDir(program.directory().path()).filePath(QStringLiteral("view.ini")));
    QVERIFY(view_ini.open(QIODevice::WriteOnly));
    view_ini.write("[Results]\ncolumns = depth,resolution,profile,composite,size,modified,layers,"
                   "problems\n");
    view_ini.close();
    QVERIFY(program.restart());
    QVERIFY(program.launch());
    QTableView* view = resultsView();
    // Narrow enough for room beside it in the small view of the offscreen screen.
    view->setColumnWidth(0, 150);
    QScrollBar* sideways = view->horizontalScrollBar();
    QVERIFY2(sideways->maximum() > 0, "the rows fit the view");
    clickRow(0);
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());

    const QRect column(0, 0, view->columnWidth(0) - 1, view->viewport()->height());
    const QRect title(0, 0, view->columnWidth(0) - 1, view->horizontalHeader()->height());
    const QImage unscrolled = view->viewport()->grab(column).toImage();
    const QImage unscrolled_title = view->horizontalHeader()->viewport()->grab(title).toImage();
    sideways->setValue(sideways->maximum());
    QTRY_VERIFY(view->columnViewportPosition(0) < 0);
    QTRY_COMPARE(view->viewport()->grab(column).toImage(), unscrolled);
    QCOMPARE(view->horizontalHeader()->viewport()->grab(title).toImage(), unscrolled_title);

    // The mouse meets the file name there: its tooltip, and its title's click.
    const QPoint at_name(5, view->rowViewportPosition(1) + view->rowHeight(1) / 2);
    QCOMPARE(view->indexAt(at_name), view->model()->index(1, 0));
    QCOMPARE(view->visualRect(view->model()->index(1, 0)).left(), 0);
    QHeaderView* header = view->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, header->height() / 2));
    QTRY_VERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(shownTable().column(0), (QStringList { "narrow.psd", "tall.psd", "wide.psd" }));
}

QTEST_MAIN(TestWindowHandling)
#include "test_window_handling.moc"
