// The analysis as the user drives it: "Select Folder" and "Launch" over real
// folder trees, and what the results view then shows.

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "window/main_window.h"
#include "window/results_view_actions.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <vector>

using stratavue::testing::document;
using stratavue::testing::group;
using stratavue::testing::layer;
using stratavue::testing::PsdSpec;

// Drives the real main window over temporary folder trees of generated documents and compares what
// a scan stored with what the results table shows. A test starts a StartedWindow, either picks a
// folder or uses the one its config names, launches, and then reads shownTable() for the visible
// cells and storedKeys() for the rows behind them. The rows live in the global analyze_image, so
// those of one launch are still there at the next within a test, and several tests depend on that.
// The data-driven cell test passes whole PsdSpec values through Qt Test's columns, which needs the
// type registered as a meta-type here.
Q_DECLARE_METATYPE(stratavue::testing::PsdSpec)

namespace {

// Comparing with the full size turns a short write, or the -1 of a failed one, into false; an
// empty array passes, as 0 equals 0. The file is closed when the QFile goes out of scope, so a
// scan can read it once this returns.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Names of a folder's entries in the order the file system lists them, which
// is the order the scan meets them in.
QStringList listingOrder(const QString& folder)
{
    QStringList names;
    // QDirIterator does not sort, whereas QDir::entryList() sorts by name by default and would
    // lose the order wanted here. The Hidden and System flags keep such entries in the list.
    QDirIterator entries(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        names << entries.nextFileInfo().fileName();
    return names;
}

// The paths the scan stored, with '/' between names: the scan joins them with
// the system's separator.
QStringList storedKeys()
{
    QStringList keys;
    // Walks the table by row number, so comparing the result with a list checks the order of the
    // rows as well as their paths.
    for (std::size_t row = 0; row < analyze_image->hashed_data->rowCount(); ++row)
        keys << QDir::fromNativeSeparators(
            QString::fromStdString(analyze_image->hashed_data->key(row)));
    return keys;
}

} // namespace

// A slot ending in _data fills a table for the slot named without it: Qt Test calls that one once
// per row, and its QFETCH lines read the row's columns.
class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void scanRules_data();
    void scanRules();
    void cells_data();
    void cells();
    void modelPresentation();
    void emptyScanWarnsAndKeepsRows_data();
    void emptyScanWarnsAndKeepsRows();
    void runsRefreshAndAccumulate();
    void trailingSeparatorGivesOtherKeys();
    void unreadableDocumentsAreLeftOut();
};

void TestAnalysis::scanRules_data()
{
    // Entries to make below the chosen folder: "dir/" a folder, "name>target" a
    // symbolic link to target, anything else a one-pixel document. The rows
    // expected, by path below the folder, in the order the scan must give them.
    QTest::addColumn<QStringList>("entries");
    // Name and type have to match the QFETCH lines of scanRules(), which look the columns up at
    // run time and abort on a mismatch.
    QTest::addColumn<QStringList>("expected");

    // The near misses differ in case, carry a further suffix, have a longer extension, or end in
    // the letters without the dot.
    QTest::newRow("only the exact lower-case extension") << QStringList { "a.psd", "b.PSD", "c.Psd",
        "d.psd.bak", "e.psdx", "fpsd" } << QStringList { "a.psd" };
    QTest::newRow("a file named only by the extension")
        << QStringList { ".psd" } << QStringList { ".psd" };
    QTest::newRow("a folder's own documents before its sub-folder's") << QStringList { "sub/",
        "sub/inner.psd", "outer.psd" } << QStringList { "outer.psd", "sub/inner.psd" };
    // By plain name order one/ would come before top.psd. Expecting top.psd first tells "own
    // documents first" apart from sorting, which the row before cannot do, as outer.psd also sorts
    // before sub.
    QTest::newRow("nested folders walked completely, depth first") << QStringList { "one/",
        "one/deep/", "one/deep/d.psd", "top.psd" } << QStringList { "top.psd", "one/deep/d.psd" };
    // A scan that went by names alone would give a row for folder.psd itself too.
    QTest::newRow("a folder named like a document is walked, not taken")
        << QStringList { "folder.psd/", "folder.psd/in.psd" }
        << QStringList { "folder.psd/in.psd" };
#ifndef Q_OS_WIN
    // QFile::link makes a shortcut file on Windows; the walk's tests cover
    // junctions and links there.
    QTest::newRow("a symbolic link to a folder is not entered")
        << QStringList { "real/", "real/r.psd", "link>real" } << QStringList { "real/r.psd" };
#endif
}

void TestAnalysis::scanRules()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    // The window starts over an empty tree and the entries are made afterwards; they only have to
    // exist by the launch.
    const StartedWindow program({}, WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    // Entries are made in the order listed, so a folder stands before what goes into it and a
    // link's target before the link.
    for (const QString& entry : entries) {
        const QString path = program.filePath(entry);
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else if (entry.contains(QLatin1Char('>'))) {
            // For "link>real" the parts are "link" and "real". QFile::link() takes the existing
            // file first and the new link's name second, hence index 1 before index 0.
            const QStringList parts = entry.split(QLatin1Char('>'));
            QVERIFY(QFile::link(program.filePath(parts.at(1)), program.filePath(parts.at(0))));
        } else {
            QVERIFY(writeDocument(path, document(3, 1, 1)));
        }
    }

    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());

    QStringList expected_keys;
    QStringList expected_names;
    for (const QString& relative : expected) {
        expected_keys << program.path() + QLatin1Char('/') + relative;
        // Section -1 is the part after the last slash: "sub/inner.psd" gives "inner.psd", and
        // "outer.psd" stays whole. The table's first column shows this name, while the stored key
        // is the full path.
        expected_names << relative.section(QLatin1Char('/'), -1);
    }
    QCOMPARE(storedKeys(), expected_keys);
    QCOMPARE(shownTable().column(0), expected_names);
    QVERIFY(analyze_image->has_been_run);
}

void TestAnalysis::cells_data()
{
    QTest::addColumn<PsdSpec>("spec");
    // The cells of the one row in column order: file name, width, height, colour mode, the names
    // of the top-level layers joined by line feeds, and whether one of those layers is hidden.
    QTest::addColumn<QStringList>("expected");

    const QString no = QStringLiteral("No");
    const QString yes = QStringLiteral("Yes");
    QTest::newRow("RGB, three layers")
        << document(3, 640, 480, { layer("Background"), layer("Middle"), layer("Top") })
        << QStringList { "doc.psd", "640", "480", "RGB", "Background\nMiddle\nTop", no };
    QTest::newRow("Bitmap") << document(0, 7, 9)
                            << QStringList { "doc.psd", "7", "9", "Bitmap", "Background", no };
    // The other modes on a 1×1 document; 5 and 6 have no text to show.
    const struct {
        const char* row;
        std::uint16_t mode;
        const char* text;
    } modes[] = { { "Grayscale", 1, "Grayscale" }, { "Indexed", 2, "Indexed" },
        { "CMYK", 4, "CMYK" }, { "Multichannel", 7, "Multi Channel" }, { "Duotone", 8, "Duo Tone" },
        { "Lab", 9, "Color Lab" }, { "mode 5 has no text", 5, "" },
        { "mode 6 has no text", 6, "" } };
    // Only the mode varies. document() adds a single shown Background layer by default, so the
    // last two cells are the same for each of these modes.
    for (const auto& [row, mode, text] : modes)
        QTest::newRow(row) << document(mode, 1, 1)
                           << QStringList { "doc.psd", "1", "1", text, "Background", no };
    // Five digits are enough for a locale's group separator to show up, as in 30,000, if the
    // numbers were formatted for reading.
    QTest::newRow("large sizes in plain digits") << document(
        3, 30000, 12345) << QStringList { "doc.psd", "30000", "12345", "RGB", "Background", no };
    // The explicit empty list replaces the default Background layer, so the document has no layer
    // records and the layer cell is empty.
    QTest::newRow("no layers") << document(3, 1, 1, {})
                               << QStringList { "doc.psd", "1", "1", "RGB", "", no };
    QTest::newRow("a hidden top-level layer")
        << document(3, 1, 1, { layer("A"), layer("B", true), layer("C") })
        << QStringList { "doc.psd", "1", "1", "RGB", "A\nB\nC", yes };
    // Inner is neither named in the layer cell nor counted for the last one: both cells look at
    // the top level, where Group itself is shown.
    QTest::newRow("a hidden layer inside a shown group")
        << document(3, 1, 1, { layer("Base"), group("Group", { layer("Inner", true) }) })
        << QStringList { "doc.psd", "1", "1", "RGB", "Base\nGroup", no };
    QTest::newRow("a hidden group")
        << document(3, 1, 1, { group("Group", { layer("Inner"), layer("Other") }, true) })
        << QStringList { "doc.psd", "1", "1", "RGB", "Group", yes };
    // The legacy Pascal name holds '?' for each non-ASCII character, so the last name can come out
    // right only from the `luni` block. The spaces around "spaced" must survive as well.
    QTest::newRow("names kept as they are, duplicates too")
        << document(3, 1, 1, { layer("Same"), layer("Same"), layer(" spaced  "), layer("背景") })
        << QStringList { "doc.psd", "1", "1", "RGB", "Same\nSame\n spaced  \n背景", no };
}

void TestAnalysis::cells()
{
    QFETCH(PsdSpec, spec);
    QFETCH(QStringList, expected);

    // No folder is chosen in this test: with default options the launch works on the tree the
    // window was started over.
    const StartedWindow program({ { QStringLiteral("doc.psd"), spec } });
    QVERIFY(program.started());
    QVERIFY(clickButton(launchButton()));
    // Some of these modes never pass the colour filter; the whole table shows them.
    QVERIFY(clickButton(resetFiltersButton()));

    const ShownTable shown = shownTable();
    QCOMPARE(shown.rows.size(), 1);
    QCOMPARE(shown.rows.at(0), expected);
}

void TestAnalysis::modelPresentation()
{
    const StartedWindow program(
        { { QStringLiteral("a.psd"), document(3, 20, 10, { layer("One"), layer("Two") }) },
            { QStringLiteral("b.psd"), document(5, 30, 40) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    // b.psd is in mode 5, which has no text to show, so the two rows expected below are counted
    // with the colour filter out of the way.
    QVERIFY(clickButton(resetFiltersButton()));

    const QAbstractItemModel* model = resultsView()->model();
    QVERIFY(model != nullptr);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->columnCount(), 6);
    QCOMPARE(shownTable().headers, columnSources());
    for (int row = 0; row < model->rowCount(); ++row) {
        // An invalid value for the vertical header means the model supplies no row numbers of its
        // own.
        QVERIFY(!model->headerData(row, Qt::Vertical, Qt::DisplayRole).isValid());
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), static_cast<int>(Qt::AlignCenter));
            QVERIFY(!(model->flags(index) & Qt::ItemIsEditable));
            QVERIFY(model->flags(index) & Qt::ItemIsSelectable);
            QVERIFY(model->flags(index) & Qt::ItemIsEnabled);
        }
    }
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // A double click on a cell selects it and opens no editor (it opens the
    // document, which is handed to a recorder here rather than to the system).
    const RecordedOpens opens;
    QTableView* view = resultsView();
    // visualRect() answers in viewport coordinates, and it is the viewport that receives a view's
    // mouse events, so both clicks are sent there.
    const QRect cell = view->visualRect(model->index(0, 4));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(view->currentIndex(), model->index(0, 4));
    QVERIFY(!view->isPersistentEditorOpen(model->index(0, 4)));
    // A cell editor is created as a child of the viewport, so an open line edit would be found
    // here even if it were not a persistent one.
    QVERIFY(view->viewport()->findChildren<QLineEdit*>().isEmpty());
    // The open is waited for, as it need not happen within the double click. value(0) yields an
    // empty string on an empty list where at(0) would assert.
    QTRY_COMPARE(opens.urls, QList<QUrl> { QUrl::fromLocalFile(storedKeys().value(0)) });
}

void TestAnalysis::emptyScanWarnsAndKeepsRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a folder without documents") << QStringLiteral("no documents");
    QTest::newRow("the folder dialog cancelled") << QStringLiteral("cancelled");
    QTest::newRow("the folder removed after it was chosen") << QStringLiteral("removed");
}

void TestAnalysis::emptyScanWarnsAndKeepsRows()
{
    QFETCH(QString, how);

    const StartedWindow program({ { QStringLiteral("a.psd"), document(3, 1, 1) },
                                    { QStringLiteral("sub/b.psd"), document(3, 1, 1) } },
        WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    QTemporaryDir empty;
    // The folder is not bare: a text file, a document with an upper-case extension and an empty
    // sub-folder all have to be passed over for the scan to come out empty.
    QVERIFY(writeBytes(empty.filePath(QStringLiteral("notes.txt")), "text"));
    QVERIFY(writeDocument(empty.filePath(QStringLiteral("upper.PSD")), document(3, 1, 1)));
    QVERIFY(QDir().mkpath(empty.filePath(QStringLiteral("sub"))));

    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());
    const ShownTable before = shownTable();
    QCOMPARE(before.rows.size(), 2);
    QVERIFY(analyze_image->has_been_run);

    if (how == QLatin1String("cancelled")) {
        // A null string is what a cancelled folder dialog returns. The warning expected below
        // shows that the folder chosen earlier is not quietly scanned again instead.
        QVERIFY(chooseFolder(QString()));
    } else {
        QVERIFY(chooseFolder(empty.path()));
        if (how == QLatin1String("removed"))
            QVERIFY(empty.remove());
    }

    // Set up before the click, so that a box shown while the launch is running is already caught.
    MessageBoxCollector boxes;
    QVERIFY(clickButton(launchButton()));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Select Folder"));
    QCOMPARE(
        boxes.seen().at(0).text, QStringLiteral("Please select a folder containing PSD files"));

    const ShownTable after = shownTable();
    // The same model with the same rows: the failed launch neither replaced the table by an empty
    // one nor emptied it.
    QCOMPARE(after.model, before.model);
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(analyze_image->hashed_data->rowCount(), static_cast<std::size_t>(2));
    QVERIFY(analyze_image->has_been_run);
}

void TestAnalysis::runsRefreshAndAccumulate()
{
    // The first folder is the window's tree, the second one beside it.
    const StartedWindow program({ { QStringLiteral("a.psd"), document(3, 100, 50) },
                                    { QStringLiteral("sub/b.psd"), document(4, 60, 60) } },
        WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    QTemporaryDir second;
    QVERIFY(writeDocument(second.filePath(QStringLiteral("c.psd")), document(1, 70, 70)));

    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());
    // The parentheses keep the preprocessor from splitting the braced list into macro arguments at
    // its commas.
    QCOMPARE(shownTable().column(0), (QStringList { "a.psd", "b.psd" }));

    // The same folder again: the rows stay where they are and follow the files.
    QVERIFY(program.write({ { QStringLiteral("a.psd"),
        document(3, 300, 50, { layer("Back"), layer("Front", true) }) } }));
    QVERIFY(program.launch());
    ShownTable shown = shownTable();
    QCOMPARE(shown.column(0), (QStringList { "a.psd", "b.psd" }));
    // Width, layer names and the hidden cell all differ from the first version of a.psd, so a row
    // kept from the first launch would fail here.
    QCOMPARE(shown.rows.at(0), (QStringList { "a.psd", "300", "50", "RGB", "Back\nFront", "Yes" }));

    // Another folder: its rows follow the earlier ones.
    QVERIFY(chooseFolder(second.path()));
    QVERIFY(program.launch());
    shown = shownTable();
    QCOMPARE(shown.column(0), (QStringList { "a.psd", "b.psd", "c.psd" }));
    QCOMPARE(
        shown.rows.at(2), (QStringList { "c.psd", "70", "70", "Grayscale", "Background", "No" }));

    // Back to the first: still three rows, in their first order.
    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());
    // Appending the rescanned rows would give five rows, and removing them before adding them
    // again would put a.psd and b.psd behind c.psd.
    QCOMPARE(shownTable().column(0), (QStringList { "a.psd", "b.psd", "c.psd" }));
    QCOMPARE(storedKeys(),
        (QStringList {
            program.filePath("a.psd"), program.filePath("sub/b.psd"), second.filePath("c.psd") }));
}

void TestAnalysis::trailingSeparatorGivesOtherKeys()
{
    const StartedWindow program({ { QStringLiteral("doc.psd"), document(3, 1, 1) } },
        WindowOptions().config([](const QString& tree) {
            // The config names the tree with a '/' at its end, a form chooseFolder() is not given
            // anywhere in these tests.
            return ProgramDirectory::defaultConfig(QStringLiteral("en"), tree + QLatin1Char('/'));
        }));
    QVERIFY(program.started());
    const QString tree = program.path();
    QCOMPARE(setup_settings->current_folder, tree + QLatin1Char('/'));
    QVERIFY(program.launch());
    // The scan adds a separator of its own behind the folder, so a tree /t configured as "/t/"
    // gives the key "/t//doc.psd".
    QCOMPARE(storedKeys(), QStringList { tree + QStringLiteral("//doc.psd") });

    QVERIFY(chooseFolder(tree));
    QVERIFY(program.launch());
    // Keys are told apart by their text, not by the file they lead to, so the one document now has
    // two rows.
    QCOMPARE(storedKeys(),
        (QStringList { tree + QStringLiteral("//doc.psd"), tree + QStringLiteral("/doc.psd") }));
    QCOMPARE(shownTable().column(0), (QStringList { "doc.psd", "doc.psd" }));
}

void TestAnalysis::unreadableDocumentsAreLeftOut()
{
    const StartedWindow program({ { QStringLiteral("good1.psd"), document(3, 10, 10) },
        { QStringLiteral("good2.psd"), document(4, 20, 20) },
        { QStringLiteral("sub/good3.psd"), document(1, 30, 30) } });
    QVERIFY(program.started());
    const QString top = program.path();

    const std::vector<std::uint8_t> whole
        = stratavue::testing::buildPsd(document(3, 10, 10, { layer("A"), layer("B") }));
    // Half the bytes still hold the complete 26-byte header, since the composite alone takes 300
    // bytes, so the damage shows only beyond the header. garbage.psd below has a good signature
    // but nonsense in the fields after it.
    QByteArray truncated(
        reinterpret_cast<const char*>(whole.data()), static_cast<int>(whole.size() / 2));
    QVERIFY(writeBytes(program.filePath(QStringLiteral("truncated.psd")), truncated));
    QVERIFY(writeBytes(program.filePath(QStringLiteral("garbage.psd")),
        QByteArray("8BPS") + QByteArray(40, '\xA5')));
    QVERIFY(writeBytes(program.filePath(QStringLiteral("empty.psd")), QByteArray()));
    QVERIFY(writeBytes(program.filePath(QStringLiteral("sub/notes.psd")), "just some text\n"));

    const QStringList damaged = { top + "/truncated.psd", top + "/garbage.psd", top + "/empty.psd",
        top + "/sub/notes.psd" };
    QStringList expected_keys;
    // The order within a folder is the file system's and cannot be written down in advance, so it
    // is read back from the folder. The damaged files and sub are skipped by prefix; sub's own
    // document comes after those of the top folder.
    for (const QString& name : listingOrder(top)) {
        if (name.startsWith(QLatin1String("good")))
            expected_keys << top + QLatin1Char('/') + name;
    }
    expected_keys << top + QStringLiteral("/sub/good3.psd");

    // The second run shows that the count starts afresh, staying at 4 instead of rising to 8, and
    // that no row is added twice.
    for (int run = 0; run < 2; ++run) {
        // Told in the status bar, without a box in the way; a click lists them.
        MessageBoxCollector boxes;
        QVERIFY(clickButton(launchButton()));
        QCOMPARE(boxes.seen().size(), 0);
        auto* count = ::window->statusBar()->findChild<QToolButton*>(QStringLiteral("unreadable"));
        QVERIFY(count != nullptr);
        QVERIFY(count->isVisible());
        QCOMPARE(count->text(), QStringLiteral("Unreadable: 4"));
        QTest::mouseClick(count, Qt::LeftButton);
        auto* list = ::window->findChild<QDialog*>(QStringLiteral("unreadable-documents"));
        QVERIFY(list != nullptr);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(!list->isModal());
        const QString listed
            = list->findChild<QPlainTextEdit*>(QStringLiteral("unreadable-lines"))->toPlainText();
        const QStringList lines = listed.split(QLatin1Char('\n'));
        // With the counts equal and each damaged path found below, there is no room for a line
        // about a document that was read well. The order of the lines is left open.
        QCOMPARE(lines.size(), damaged.size());
        for (const QString& path : damaged) {
            // Named with the system's separators.
            const QString shown = QDir::toNativeSeparators(path);
            const auto line = std::find_if(lines.begin(), lines.end(),
                [&](const QString& text) { return text.startsWith(shown + QStringLiteral(": ")); });
            QVERIFY2(line != lines.end(), qPrintable(shown + " is not listed in\n" + listed));
            // Two characters are the ": " after the path, so anything longer means that a reason
            // follows it.
            QVERIFY2(line->size() > shown.size() + 2, qPrintable(*line));
        }
        // Closed so that the visibility check of the second run cannot be met by a dialog left
        // open from the first.
        list->close();

        QCOMPARE(storedKeys(), expected_keys);
        QCOMPARE(shownTable().rows.size(), 3);
        QVERIFY(analyze_image->has_been_run);
        QVERIFY(::window->isVisible());
    }
}

// The macro supplies main() with an application object and runs the slots in the order declared.
// The .moc include has to follow the class, as a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled along with it.
QTEST_MAIN(TestAnalysis)
#include "test_analysis.moc"
