// What the status bar tells of a survey, against the documents of a tree made
// here: the documents and their folders, the rows the filters leave out and
// why, the unreadable documents, the names not taken, the problems found and
// the rows a problem button shows, the rules of a profile broken and the rows
// they show, the rows selected; and clearing the list.

#include "analysis/analyze_image.h"
#include "analysis/problem_finder.h"
#include "app/background.h"
#include "app/instances.h"
#include "app/view_settings.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "psd_writer.h"
#include "window/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using stratavue::testing::document;
using stratavue::testing::group;
using stratavue::testing::layer;

namespace {

template <typename Widget> Widget* figure(const char* name)
{
    return ::window->statusBar()->findChild<Widget*>(QLatin1String(name));
}

// The text of a figure when it shows; empty when it does not.
QString shownFigure(const char* name)
{
    const QWidget* widget = figure<QWidget>(name);
    if (widget == nullptr || !widget->isVisible())
        return QString();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return static_cast<const QAbstractButton*>(widget)->text();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every problem of the listed documents is known.
bool problemsFound()
{
    const ProblemFinder& finder = analyze_image->problems();
    return finder.rows() > 0 && finder.known() == finder.rows();
}

// A profile of two rules, one an error about the document and one a warning
// about its layers.
const QByteArray kHouseProfile = "[Profile]\nid = house\nname = House rules\n\n"
                                 "[rgb]\nseverity = error\ntest = color-mode\nmodes = RGB\n"
                                 "text = RGB only.\n\n"
                                 "[unique]\nseverity = warning\ntest = unique-names\n"
                                 "text = Names are unique.\n";

QStringList shownNames()
{
    QStringList names = shownTable().column(0);
    names.sort();
    return names;
}

} // namespace

class TestResultsStatus : public QObject {
    Q_OBJECT

private slots:
    void figuresOfATree();
    void problemButtonsCountAndShow();
    void clearResultsEmptiesTheList();
    void nextLaunchDropsTheProblemsUnderWay();
    void rulesOfAProfileCountAndShow();
    void aDamagedProfileIsNamed();
};

// A tree with four readable documents in two folders (one of them in a mode
// without a box), one that cannot be read, and three names the walk passes
// over; then a filter, a selection, and a second folder surveyed.
void TestResultsStatus::figuresOfATree()
{
    const StartedWindow program({ { QStringLiteral("a.psd"), document(3, 100, 100) },
        { QStringLiteral("b.psd"), document(4, 200, 50, { layer("Top", true) }) },
        { QStringLiteral("sub/c.psd"), document(1, 30, 30) },
        { QStringLiteral("sub/d.psd"), document(2, 40, 40) } });
    QVERIFY(program.started());
    QVERIFY(writeBytes(program.filePath(QStringLiteral("bad.psd")), QByteArray("8BPS\x00\x09")));
    for (const char* name : { "x.psb", "Y.PSD", "sub/z.Psd", "notes.txt" })
        QVERIFY(writeBytes(program.filePath(QLatin1String(name)), QByteArray("any")));
    // Before any survey there is nothing to tell.
    QVERIFY(shownFigure("documents").isEmpty());

    MessageBoxCollector boxes;
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(shownFigure("documents"), QStringLiteral("Documents: 4 · Folders: 1"));
    // The folders, then what the survey index did.
    QCOMPARE(figure<QLabel>("documents")->toolTip(),
        QDir::toNativeSeparators(program.path())
            + QStringLiteral("\nThe list is current: 0 unchanged, from the index; 5 read"));
    QCOMPARE(shownFigure("unreadable"), QStringLiteral("Unreadable: 1"));
    QCOMPARE(shownFigure("passed-over"), QStringLiteral("Not taken: 3"));
    const QString passed_over = figure<QLabel>("passed-over")->toolTip();
    QVERIFY2(passed_over.contains(QStringLiteral(".psb: 1"))
            && passed_over.contains(QStringLiteral("another case: 2"))
            && passed_over.contains(QStringLiteral("--include-psb")),
        qPrintable(passed_over));
    // The indexed document has no colour box, so the filters leave it out.
    QCOMPARE(shownFigure("shown"), QStringLiteral("Shown: 3 · Left out: 1"));
    QString why = figure<QLabel>("shown")->toolTip();
    QVERIFY2(why.contains(QStringLiteral("Color mode: 1, of them in modes without a box: 1"))
            && why.contains(QStringLiteral("File name: 0")),
        qPrintable(why));
    QVERIFY(shownFigure("selected").isEmpty());

    // A filter on the name: each row counted under every filter it fails.
    QVERIFY(typeText(filterPage()->file_name_filter_ui->widget(), QStringLiteral("a")));
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(resultsView()->model()->rowCount(), 1);
    QCOMPARE(shownFigure("shown"), QStringLiteral("Shown: 1 · Left out: 3"));
    why = figure<QLabel>("shown")->toolTip();
    QVERIFY2(why.contains(QStringLiteral("File name: 3"))
            && why.contains(QStringLiteral("Color mode: 1, of them in modes without a box: 1"))
            && why.contains(QStringLiteral("Width: 0")),
        qPrintable(why));
    QVERIFY(clickButton(resetFiltersButton()));
    QCOMPARE(shownFigure("shown"), QStringLiteral("Shown: 4"));

    clickRow(0);
    clickRow(2, Qt::ShiftModifier);
    QCOMPARE(shownFigure("selected"), QStringLiteral("Selected: 3"));

    // A second folder adds its rows, and the figures name both folders.
    QTemporaryDir other;
    QVERIFY(writeDocument(other.filePath(QStringLiteral("e.psd")), document(3, 5, 5)));
    QVERIFY(chooseFolder(other.path()));
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(shownFigure("documents"), QStringLiteral("Documents: 5 · Folders: 2"));
    QCOMPARE(figure<QLabel>("documents")->toolTip(),
        QDir::toNativeSeparators(program.path()) + QLatin1Char('\n')
            + QDir::toNativeSeparators(other.path())
            + QStringLiteral("\nThe list is current: 0 unchanged, from the index; 1 read"));
    // What stays unreadable and not taken is of the first folder still.
    QCOMPARE(shownFigure("unreadable"), QStringLiteral("Unreadable: 1"));
    QCOMPARE(shownFigure("passed-over"), QStringLiteral("Not taken: 3"));

    // Mended, the document is read at the next survey of its folder.
    QVERIFY(writeDocument(program.filePath(QStringLiteral("bad.psd")), document(3, 6, 6)));
    QVERIFY(chooseFolder(program.path()));
    QVERIFY(clickButton(launchButton()));
    QVERIFY(shownFigure("unreadable").isEmpty());
    QCOMPARE(shownFigure("documents"), QStringLiteral("Documents: 6 · Folders: 2"));
}

// Problems are found beside the window once the rows show; a button per
// problem counts them over the whole list, at any depth, and shows only those
// rows, with the filters in force, until it is clicked again.
void TestResultsStatus::problemButtonsCountAndShow()
{
    const StartedWindow program(
        { { QStringLiteral("top.psd"), document(3, 10, 10, { layer("Hidden", true) }) },
            { QStringLiteral("deep.psd"),
                document(3, 10, 10, { group("Group", { layer("Inside", true) }) }) },
            { QStringLiteral("twins.psd"), document(3, 10, 10, { layer("Same"), layer("Same") }) },
            { QStringLiteral("clean.psd"), document(3, 10, 10, { layer("One") }) },
            { QStringLiteral("cmyk-deep.psd"),
                document(4, 10, 10, { group("Group", { layer("Inside", true) }) }) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QTRY_VERIFY(problemsFound());

    auto* hidden = figure<QToolButton>("problem-hidden-layers");
    auto* twins = figure<QToolButton>("problem-duplicate-names");
    QVERIFY(hidden != nullptr && twins != nullptr);
    QTRY_COMPARE(shownFigure("problem-hidden-layers"), QStringLiteral("Hidden at any depth: 3"));
    QCOMPARE(shownFigure("problem-duplicate-names"), QStringLiteral("Same names side by side: 1"));
    QVERIFY(hidden->toolTip().startsWith(QStringLiteral("Hidden layers at any depth\n")));
    QVERIFY(shownFigure("problem-duplicate-ids").isEmpty());
    QVERIFY(shownFigure("finding-problems").isEmpty());
    // The column means the top level; its title says so.
    const QString title_tip
        = resultsView()->model()->headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString();
    QVERIFY2(title_tip.contains(QStringLiteral("top level")), qPrintable(title_tip));

    const auto shownNames = [] {
        QStringList names = shownTable().column(0);
        names.sort();
        return names;
    };
    QTest::mouseClick(hidden, Qt::LeftButton);
    QTRY_VERIFY(hidden->isChecked());
    QCOMPARE(shownNames(), (QStringList { "cmyk-deep.psd", "deep.psd", "top.psd" }));
    // With the filters in force: no CMYK.
    QVERIFY(setCheckBox(filterPage()->color_profile_widgets_ui.at(1)->widget(), false));
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(shownNames(), (QStringList { "deep.psd", "top.psd" }));
    QVERIFY(hidden->isChecked());
    const QString why = figure<QLabel>("shown")->toolTip();
    QVERIFY2(why.contains(QStringLiteral("The problem shown (Hidden layers at any depth): 2")),
        qPrintable(why));

    // A second click shows again every row the filters let through.
    QTest::mouseClick(hidden, Qt::LeftButton);
    QTRY_VERIFY(!hidden->isChecked());
    QCOMPARE(shownNames(), (QStringList { "clean.psd", "deep.psd", "top.psd", "twins.psd" }));
}

// "Clear Results" empties the list for a fresh start: a new, empty analysis.
void TestResultsStatus::clearResultsEmptiesTheList()
{
    const StartedWindow program({ { QStringLiteral("a.psd"), document(3, 10, 10) },
        { QStringLiteral("b.psd"), document(3, 10, 10) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    const AnalyzeImage* before = analyze_image.get();
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Clear Results")));
    QTRY_COMPARE(resultsView()->model()->rowCount(), 0);
    QVERIFY(analyze_image.get() != before);
    QVERIFY(!analyze_image->has_been_run);
    QCOMPARE(shownFigure("documents"), QStringLiteral("Documents: 0 · Folders: 0"));
    QCOMPARE(shownTable().headers, columnSources());
    // The next Launch starts the list afresh.
    QVERIFY(program.launch());
    QCOMPARE(resultsView()->model()->rowCount(), 2);
    QCOMPARE(shownFigure("documents"), QStringLiteral("Documents: 2 · Folders: 1"));
}

// The problems being found when the next Launch comes are of the list as it
// was: they are dropped, and those of the new survey counted.
void TestResultsStatus::nextLaunchDropsTheProblemsUnderWay()
{
    const StartedWindow program(
        { { QStringLiteral("doc.psd"), document(3, 10, 10, { layer("Hidden", true) }) } });
    QVERIFY(program.started());
    QSemaphore held;
    std::atomic<int> chunks { 0 };
    ProblemFinder::setChunkHook([&] {
        if (chunks++ == 0)
            held.acquire();
    });
    auto restore = qScopeGuard([&held] {
        held.release(16);
        ProblemFinder::setChunkHook({});
    });
    QVERIFY(program.launch());
    QTRY_VERIFY(chunks > 0);
    QVERIFY(!problemsFound());
    QVERIFY(!shownFigure("finding-problems").isEmpty());

    QVERIFY(
        program.write({ { QStringLiteral("doc.psd"), document(3, 10, 10, { layer("Shown") }) } }));
    QVERIFY(program.launch());
    held.release();
    QTRY_VERIFY(problemsFound());
    QCOMPARE(
        analyze_image->problems().count(stratavue::psd::Problem::HiddenLayers), std::size_t { 0 });
    QVERIFY(shownFigure("problem-hidden-layers").isEmpty());
    // The held chunk came back after the second survey's, and changed nothing.
    QTRY_COMPARE(chunks.load(), 2);
    QVERIFY(background::pool().waitForDone(30000));
    QCoreApplication::processEvents();
    QCOMPARE(
        analyze_image->problems().count(stratavue::psd::Problem::HiddenLayers), std::size_t { 0 });
}

// A profile chosen from the status bar checks every row beside the window;
// the rules broken count in a menu that shows only the rows breaking one, the
// Problems column names them, and the choice is kept for the next start.
void TestResultsStatus::rulesOfAProfileCountAndShow()
{
    StartedWindow program({ { QStringLiteral("rgb.psd"), document(3, 10, 10, { layer("One") }) },
        { QStringLiteral("cmyk.psd"), document(4, 10, 10, { layer("One") }) },
        { QStringLiteral("twins.psd"), document(3, 10, 10, { layer("Same"), layer("Same") }) },
        { QStringLiteral("cmyk-twins.psd"),
            document(4, 10, 10, { group("Group", { layer("Same") }), layer("Same") }) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QTRY_VERIFY(problemsFound());
    QCOMPARE(shownFigure("check-against"), QStringLiteral("Check…"));

    QTemporaryDir profiles;
    const QString house = profiles.filePath(QStringLiteral("house.ini"));
    QVERIFY(writeBytes(house, kHouseProfile));
    QVERIFY(chooseProfileFile(house));
    auto* check = figure<QToolButton>("check-against");
    QVERIFY(check->toolTip().startsWith(QStringLiteral("Checked against: House rules\n")));
    QTRY_VERIFY(problemsFound());
    QTRY_COMPARE(shownFigure("check-against"), QStringLiteral("Breaking rules: 3"));

    // The Problems column names the rules a row breaks after its problems.
    QVERIFY(chooseFromMenu(
        resultsView()->horizontalHeader()->viewport(), QPoint(10, 5), QStringLiteral("Problems")));
    const ShownTable table = shownTable();
    const int problems = static_cast<int>(table.headers.indexOf(QStringLiteral("Problems")));
    QVERIFY(problems >= 0);
    for (const QStringList& row : table.rows) {
        if (row.at(0) == QLatin1String("cmyk-twins.psd"))
            QVERIFY2(row.at(problems).endsWith(QStringLiteral("RGB only., Names are unique.")),
                qPrintable(row.at(problems)));
        if (row.at(0) == QLatin1String("rgb.psd"))
            QVERIFY2(row.at(problems).isEmpty(), qPrintable(row.at(problems)));
    }
    // Copied as shown.
    clickRow(0);
    QTest::keyClick(resultsView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(resultsView(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("RGB only., Names are unique.")), qPrintable(copied));

    QVERIFY(chooseFromButtonMenu(check, { QStringLiteral("2: RGB only.") }));
    QCOMPARE(shownNames(), (QStringList { "cmyk-twins.psd", "cmyk.psd" }));
    QVERIFY(check->isChecked());
    QString why = figure<QLabel>("shown")->toolTip();
    QVERIFY2(why.contains(QStringLiteral("The rule shown (RGB only.): 2")), qPrintable(why));
    QVERIFY(chooseFromButtonMenu(check, { QStringLiteral("Any rule: 3") }));
    QCOMPARE(shownNames(), (QStringList { "cmyk-twins.psd", "cmyk.psd", "twins.psd" }));
    QVERIFY(chooseFromButtonMenu(
        check, { QStringLiteral("Show all the rows the filters let through again") }));
    QCOMPARE(shownNames().size(), 4);
    QVERIFY(!check->isChecked());

    // From the rows' menu, a profile that comes with the program: none of
    // these documents has the sRGB profile its warning asks for.
    QVERIFY(chooseFromContextMenu(0,
        QStringList {
            QStringLiteral("Check Against"), QStringLiteral("Live2D Cubism: PSD for import") }));
    QVERIFY(check->toolTip().startsWith(
        QStringLiteral("Checked against: Live2D Cubism: PSD for import\n")));
    QTRY_VERIFY(problemsFound());
    QTRY_COMPARE(shownFigure("check-against"), QStringLiteral("Breaking rules: 4"));
    QCOMPARE(ViewSettings(ViewSettings::defaultPath()).checkedProfile(), QStringLiteral("live2d"));

    // The next start checks against it again.
    QVERIFY(program.restart());
    check = figure<QToolButton>("check-against");
    QCOMPARE(check->toolTip(), QStringLiteral("Checked against: Live2D Cubism: PSD for import"));
    QVERIFY(program.launch());
    QTRY_VERIFY(problemsFound());
    QTRY_COMPARE(shownFigure("check-against"), QStringLiteral("Breaking rules: 4"));

    // None: nothing is checked.
    QVERIFY(
        chooseFromButtonMenu(check, { QStringLiteral("Check Against"), QStringLiteral("None") }));
    QTRY_VERIFY(problemsFound());
    QCOMPARE(shownFigure("check-against"), QStringLiteral("Check…"));
    QCOMPARE(check->toolTip(),
        QStringLiteral("Choose a profile of rules to check the documents against"));
    QCOMPARE(ViewSettings(ViewSettings::defaultPath()).checkedProfile(), QString());
}

// A profile that cannot be read is named, with its line, when chosen, and
// the choice in force stays; one kept that cannot be read any more is told at
// the next start, and nothing is checked.
void TestResultsStatus::aDamagedProfileIsNamed()
{
    StartedWindow program({ { QStringLiteral("a.psd"), document(4, 10, 10) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QTemporaryDir profiles;
    const QString house = profiles.filePath(QStringLiteral("house.ini"));
    QVERIFY(writeBytes(house, kHouseProfile));
    QVERIFY(chooseProfileFile(house));
    QTRY_COMPARE(shownFigure("check-against"), QStringLiteral("Breaking rules: 1"));

    const QString bad = profiles.filePath(QStringLiteral("bad.ini"));
    QVERIFY(writeBytes(bad,
        "[Profile]\nid = bad\nname = Bad\n\n[r]\nseverity = error\ntest = no-such-test\ntext = "
        "Any.\n"));
    {
        MessageBoxCollector boxes;
        QVERIFY(chooseProfileFile(bad));
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Check Against"));
        const QString text = boxes.seen().at(0).text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(bad) + QStringLiteral(":7:"))
                || text.contains(bad + QStringLiteral(":7:")),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("no-such-test")), qPrintable(text));
    }
    QCOMPARE(shownFigure("check-against"), QStringLiteral("Breaking rules: 1"));
    QCOMPARE(ViewSettings(ViewSettings::defaultPath()).checkedProfile(), QDir::cleanPath(house));

    QVERIFY(writeBytes(house, "[Profile]\nid = house\nname\n"));
    QVERIFY(program.restart());
    QCOMPARE(figure<QToolButton>("check-against")->toolTip(),
        QStringLiteral("Choose a profile of rules to check the documents against"));
    const QString told = ::window->statusBar()->currentMessage();
    QVERIFY2(told.contains(QStringLiteral("house.ini:3")), qPrintable(told));
    QVERIFY(program.launch());
    QTRY_VERIFY(problemsFound());
    QCOMPARE(shownFigure("check-against"), QStringLiteral("Check…"));
}

QTEST_MAIN(TestResultsStatus)
#include "test_results_status.moc"
