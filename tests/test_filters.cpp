// The Filters page driven through its controls: which rows each setting keeps,
// "Apply Filter" and "Reset all filters", and the height of the rows.

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "psd_writer.h"
#include "widgets/row_sizer.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <vector>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

// A name full of characters that a pattern reads as wildcards. Windows allows
// no '*' in a name, so there a '+', a regular expression's repeat, stands in.
#ifdef Q_OS_WIN
const char* const kWildName = "a.b+[c].psd";
const char* const kWildMark = "+";
#else
const char* const kWildName = "a.b*[c].psd";
const char* const kWildMark = "*";
#endif

// One folder that every filter case runs over. Names and layers are chosen so
// that a pattern-matching or case-folding filter would keep extra rows.
const DocumentTree documents = {
    { "alpha.psd", document(3, 100, 100, { layer("Background"), layer("Sky layer") }) },
    { "LOGO_PSD.psd", document(4, 200, 150, { layer("Logo") }) },
    { kWildName, document(1, 100, 99, { layer("Shade") }) },
    { "axb.psd", document(0, 99, 100, { layer("Ink") }) },
    { "multi.psd", document(7, 300, 300, { layer("Plate") }) },
    { "duo.psd", document(8, 100, 101, { layer("Tone"), layer("Hidden spot", true) }) },
    { "indexed.psd", document(2, 50, 50, { layer("Palette") }) },
    { "lab.psd", document(9, 50, 50, { layer("Lightness") }) },
    { "odd.psd", document(5, 50, 50, { layer("Odd") }) },
    { "wide.psd", document(3, 10001, 100, { layer("Wide") }) },
    { "tall.psd", document(3, 100, 10001, { layer("Tall") }) },
    { "secret.psd", document(3, 120, 80, { layer("Hidden base", true), layer("Top") }) },
};

// The five other documents fail the default settings. indexed.psd, lab.psd and odd.psd have modes
// 2, 9 and 5, which no colour box stands for, while wide.psd and tall.psd measure 10001 on one
// side, one more than the default maximum of 10000.
const QStringList shown_by_default
    = { "alpha.psd", "LOGO_PSD.psd", kWildName, "axb.psd", "multi.psd", "duo.psd", "secret.psd" };

// The file names of the whole table, in table order.
QStringList tableOrder()
{
    // Read from the scan's own table rather than the view, so the result does not depend on the
    // filters. std::get throws if column 0 holds anything but a string.
    QStringList names;
    const stratavue::ResultsTable& table = *analyze_image->hashed_data;
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        names << QString::fromStdString(std::get<std::string>(table.cell(row, 0)));
    return names;
}

// The wanted names in the order the whole table holds them.
QStringList inTableOrder(const QStringList& wanted)
{
    // Walking the table instead of the wanted list means that no test has to assume the order in
    // which a scan finds files. A wanted name that the table lacks is dropped silently, so a
    // caller that must notice this has to compare the counts as well.
    QStringList ordered;
    for (const QString& name : tableOrder()) {
        if (wanted.contains(name))
            ordered << name;
    }
    return ordered;
}

} // namespace

// QtTest calls the private slots in the order declared, and runs a slot once per row of the
// function with the same name plus "_data". QVERIFY and QCOMPARE return from the slot on failure,
// so whatever must be undone has to hang on a destructor. The tests build a StartedWindow of their
// own, but reach the program through globals such as analyze_image.
class TestFilters : public QObject {
    Q_OBJECT

private slots:
    void defaultsAndReset();
    void filterCases_data();
    void filterCases();
    void applyBeforeAnyLaunchScans();
    void resetBeforeAnyScan();
    void rowHeights();
    void tallRowsAsQtSizesThem();
    void rowsSizedWhileTheUserLooks_data();
    void rowsSizedWhileTheUserLooks();
};

void TestFilters::defaultsAndReset()
{
    // The window has to outlive the references taken from its pages below, so it stays a local of
    // the whole test.
    const StartedWindow program(documents);
    QVERIFY(program.started());

    CreateFileFilterTab& filters = *filterPage();
    QCOMPARE(static_cast<int>(filters.color_profile_widgets_ui.size()), 6);
    for (const auto& box : filters.color_profile_widgets_ui)
        QVERIFY(box->widget()->isChecked());
    QCOMPARE(filters.min_height_resolution_ui->widget()->value(), 0);
    QCOMPARE(filters.max_height_resolution_ui->widget()->value(), 10000);
    QCOMPARE(filters.min_width_resolution_ui->widget()->value(), 0);
    QCOMPARE(filters.max_width_resolution_ui->widget()->value(), 10000);
    QVERIFY(filters.file_name_filter_ui->widget()->text().isEmpty());
    QVERIFY(filters.layer_name_field_ui->widget()->text().isEmpty());
    QVERIFY(!filters.hidden_layers_ui->widget()->isChecked());
    QVERIFY(filters.layer_names_shown_ui->widget()->isChecked());

    // No "Apply Filter" click comes before the next two checks: the launch alone fills the table
    // with all the documents and shows them already filtered by the defaults.
    QVERIFY(program.launch());
    QCOMPARE(static_cast<int>(analyze_image->hashed_data->rowCount()),
        static_cast<int>(documents.size()));
    QCOMPARE(shownTable().column(0), inTableOrder(shown_by_default));

    // Reset shows every row and leaves the controls as the user set them.
    QVERIFY(typeText(filters.file_name_filter_ui->widget(), QStringLiteral("alpha")));
    // With "alpha" typed, this box is what empties the view: alpha.psd is 100 wide and passes the
    // limit of 150, but neither of its layers is hidden.
    QVERIFY(setCheckBox(filters.hidden_layers_ui->widget(), true));
    QVERIFY(typeSpinValue(filters.max_width_resolution_ui->widget(), 150));
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(shownTable().rows.size(), 0);
    QVERIFY(clickButton(resetFiltersButton()));
    const ShownTable all = shownTable();
    QCOMPARE(all.column(0), tableOrder());
    QCOMPARE(all.headers, columnSources());
    QCOMPARE(filters.file_name_filter_ui->widget()->text(), QStringLiteral("alpha"));
    QVERIFY(filters.hidden_layers_ui->widget()->isChecked());
    QCOMPARE(filters.max_width_resolution_ui->widget()->value(), 150);

    // And the filters still apply afterwards.
    QVERIFY(setCheckBox(filters.hidden_layers_ui->widget(), false));
    // The text "alpha" and the width limit of 150 are still in the controls, so clearing the
    // hidden-layers box is enough to bring back alpha.psd and nothing else.
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(shownTable().column(0), QStringList { "alpha.psd" });
}

void TestFilters::filterCases_data()
{
    // colours: one character per colour box in page order (RGB, CMYK, Bitmap,
    // Grayscale, Multi Channel, Duotone), "1" checked.
    QTest::addColumn<QString>("file_text");
    // The values of a row are matched to these columns by position, and filterCases() fetches them
    // by name and type. A new column therefore needs a value at the same place in all the rows
    // below and a QFETCH of its own.
    QTest::addColumn<QString>("colours");
    QTest::addColumn<int>("min_height");
    QTest::addColumn<int>("max_height");
    QTest::addColumn<int>("min_width");
    QTest::addColumn<int>("max_width");
    QTest::addColumn<QString>("layer_text");
    QTest::addColumn<bool>("hidden_only");
    QTest::addColumn<QStringList>("expected");

    const QString all = QStringLiteral("111111");
    // A copy of the default list, so that a document added to the defaults also reaches the case
    // with Duotone cleared.
    QStringList without_duotone = shown_by_default;
    without_duotone.removeAll(QStringLiteral("duo.psd"));

    QTest::newRow("defaults") << "" << all << 0 << 10000 << 0 << 10000 << "" << false
                              << shown_by_default;
    // With no box checked nothing passes; an empty choice does not mean "any colour mode".
    QTest::newRow("no colour box")
        << ""
        << "000000" << 0 << 10000 << 0 << 10000 << "" << false << QStringList();
    QTest::newRow("Duotone alone keeps mode 8")
        << ""
        << "000001" << 0 << 10000 << 0 << 10000 << "" << false << QStringList { "duo.psd" };
    QTest::newRow("Duotone cleared drops mode 8")
        << ""
        << "111110" << 0 << 10000 << 0 << 10000 << "" << false << without_duotone;
    // The boxes stand for modes 3 and 0 here: alpha.psd and secret.psd are mode 3, axb.psd is mode
    // 0. wide.psd and tall.psd are mode 3 too, but stay out by their size.
    QTest::newRow("RGB and Bitmap") << ""
                                    << "101000" << 0 << 10000 << 0 << 10000 << "" << false
                                    << QStringList { "alpha.psd", "axb.psd", "secret.psd" };
    QTest::newRow("CMYK, Grayscale and Multi Channel")
        << ""
        << "010110" << 0 << 10000 << 0 << 10000 << "" << false
        << QStringList { "LOGO_PSD.psd", kWildName, "multi.psd" };
    // Both ends are 100, so a strict comparison at either end would lose alpha.psd and axb.psd.
    // The neighbours kWildName, 99 high, and duo.psd, 101 high, show that the range is no wider
    // than asked.
    QTest::newRow("height bounds inclusive") << "" << all << 100 << 100 << 0 << 10000 << "" << false
                                             << QStringList { "alpha.psd", "axb.psd" };
    // Here axb.psd, 99 wide, is the near miss. Its height is 100, so a filter that mixed up width
    // and height would keep it.
    QTest::newRow("width bounds inclusive") << "" << all << 0 << 10000 << 100 << 100 << "" << false
                                            << QStringList { "alpha.psd", kWildName, "duo.psd" };
    // A reversed range keeps nothing. If the bounds were swapped into 100 to 200, alpha.psd and
    // LOGO_PSD.psd, among others, would appear.
    QTest::newRow("height minimum above maximum")
        << "" << all << 200 << 100 << 0 << 10000 << "" << false << QStringList();
    // The bounds differ by one, so swapping them would give 100 to 101 and let through the three
    // documents that are 100 wide.
    QTest::newRow("width minimum above maximum")
        << "" << all << 0 << 10000 << 101 << 100 << "" << false << QStringList();
    // The width box has to accept a value above its starting 10000. One step more admits wide.psd,
    // while tall.psd still fails on height.
    QTest::newRow("width maximum raised") << "" << all << 0 << 10000 << 0 << 10001 << "" << false
                                          << shown_by_default + QStringList { "wide.psd" };
    QTest::newRow("height maximum raised to the largest height")
        << "" << all << 0 << 10001 << 0 << 10000 << "" << false
        << shown_by_default + QStringList { "tall.psd" };
    // Both documents sit on a height bound: secret.psd is 120 by 80 and LOGO_PSD.psd 200 by 150.
    // The ones 100 wide fall below the width minimum and multi.psd, at 300, exceeds both maximums.
    QTest::newRow("both ranges narrowed") << "" << all << 80 << 150 << 110 << 250 << "" << false
                                          << QStringList { "LOGO_PSD.psd", "secret.psd" };
    QTest::newRow("\"psd\" in every name")
        << "psd" << all << 0 << 10000 << 0 << 10000 << "" << false << shown_by_default;
    // The extension is part of the text searched, and in small letters it does not match. A search
    // that ignored case would keep all the default rows.
    QTest::newRow("\"PSD\" only in capitals") << "PSD" << all << 0 << 10000 << 0 << 10000 << ""
                                              << false << QStringList { "LOGO_PSD.psd" };
    QTest::newRow("file name case-sensitive")
        << "Alpha" << all << 0 << 10000 << 0 << 10000 << "" << false << QStringList();
    // Read as a regular expression, the full stop would also match the "x" in axb.psd.
    QTest::newRow("full stop taken literally")
        << "a.b" << all << 0 << 10000 << 0 << 10000 << "" << false << QStringList { kWildName };
    QTest::newRow("wildcard taken literally")
        << kWildMark << all << 0 << 10000 << 0 << 10000 << "" << false << QStringList { kWildName };
    // Read as a character class, this would match any name with a "c" in it, and so keep
    // secret.psd as well.
    QTest::newRow("brackets taken literally")
        << "[c]" << all << 0 << 10000 << 0 << 10000 << "" << false << QStringList { kWildName };
    QTest::newRow("regular-expression text matches nothing")
        << ".*" << all << 0 << 10000 << 0 << 10000 << "" << false << QStringList();
    // The text spans the space in "Sky layer", so it has to be matched as one piece and not word
    // by word.
    QTest::newRow("layer text inside one name")
        << "" << all << 0 << 10000 << 0 << 10000 << "ky la" << false << QStringList { "alpha.psd" };
    // "Top" is the second layer of secret.psd, so looking at the first name alone would miss it.
    QTest::newRow("layer text in any of the names")
        << "" << all << 0 << 10000 << 0 << 10000 << "Top" << false << QStringList { "secret.psd" };
    // The word is found in the names "Hidden spot" and "Hidden base". The hidden-layers box is off
    // in this row, so the layers' hidden state plays no part.
    QTest::newRow("layer text shared by names of two documents")
        << "" << all << 0 << 10000 << 0 << 10000 << "Hidden" << false
        << QStringList { "duo.psd", "secret.psd" };
    QTest::newRow("layer text case-sensitive")
        << "" << all << 0 << 10000 << 0 << 10000 << "sky" << false << QStringList();
    // One hidden layer is enough: both documents also have a visible one.
    QTest::newRow("only documents with hidden layers")
        << "" << all << 0 << 10000 << 0 << 10000 << "" << true
        << QStringList { "duo.psd", "secret.psd" };
    QTest::newRow("hidden layers and RGB")
        << ""
        << "100000" << 0 << 10000 << 0 << 10000 << "" << true << QStringList { "secret.psd" };
    // The filters combine, so a row must pass them all. duo.psd passes the colour, size, layer and
    // hidden checks (mode 8, 100 by 101, "Tone") and is dropped just because its name has no "e".
    // secret.psd, 120 by 80, passes everything.
    QTest::newRow("every filter at once")
        << "e"
        << "100001" << 50 << 120 << 100 << 200 << "e" << true << QStringList { "secret.psd" };
}

void TestFilters::filterCases()
{
    QFETCH(QString, file_text);
    QFETCH(QString, colours);
    QFETCH(int, min_height);
    QFETCH(int, max_height);
    QFETCH(int, min_width);
    QFETCH(int, max_width);
    QFETCH(QString, layer_text);
    QFETCH(bool, hidden_only);
    QFETCH(QStringList, expected);

    // A new window for each data row, so settings typed for one case cannot leak into the next.
    const StartedWindow program(documents);
    QVERIFY(program.started());
    // Scan first with the default settings, so that "Apply Filter" below works on a table that is
    // already there; without a scan it would start one itself.
    QVERIFY(program.launch());

    CreateFileFilterTab& filters = *filterPage();
    QVERIFY(typeText(filters.file_name_filter_ui->widget(), file_text));
    // The position in the string is the position of the box on the page: "000001" checks the sixth
    // box, Duotone, and clears the other five.
    for (int box = 0; box < 6; ++box)
        QVERIFY(
            setCheckBox(filters.color_profile_widgets_ui[static_cast<std::size_t>(box)]->widget(),
                colours.at(box) == QLatin1Char('1')));
    QVERIFY(typeSpinValue(filters.min_height_resolution_ui->widget(), min_height));
    QVERIFY(typeSpinValue(filters.max_height_resolution_ui->widget(), max_height));
    QVERIFY(typeSpinValue(filters.min_width_resolution_ui->widget(), min_width));
    QVERIFY(typeSpinValue(filters.max_width_resolution_ui->widget(), max_width));
    QVERIFY(typeText(filters.layer_name_field_ui->widget(), layer_text));
    QVERIFY(setCheckBox(filters.hidden_layers_ui->widget(), hidden_only));
    QVERIFY(clickButton(applyFilterButton()));

    const ShownTable shown = shownTable();
    QCOMPARE(shown.headers, columnSources());
    QCOMPARE(shown.column(0), inTableOrder(expected));
    // inTableOrder() drops names that the table lacks, so the comparison above could pass with a
    // misspelt expected name. The count catches that.
    QCOMPARE(shown.rows.size(), expected.size());
    // Filtering narrows what the view shows; the table behind it keeps all its rows.
    QCOMPARE(static_cast<int>(analyze_image->hashed_data->rowCount()),
        static_cast<int>(documents.size()));

    // A scan applies the same filters to what it finds.
    QVERIFY(clickButton(launchButton()));
    // The table order is read again here, after the second scan, so the check does not rely on
    // both scans finding the files in the same order.
    QCOMPARE(shownTable().column(0), inTableOrder(expected));
}

void TestFilters::applyBeforeAnyLaunchScans()
{
    // Started without documents, so the scan has nothing to find until write() is called further
    // down.
    const StartedWindow program;
    QVERIFY(program.started());

    // Nothing there yet: the scan's own warning, and the view stays without rows.
    MessageBoxCollector boxes;
    // The collector is created before this click, so that the warning the click raises is among
    // the boxes it has seen.
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("Select Folder"));
    QCOMPARE(
        boxes.seen().at(0).text, QStringLiteral("Please select a folder containing PSD files"));
    QCOMPARE(resultsView()->model(), nullptr);
    // A scan that found nothing does not count as run. The second "Apply Filter" below depends on
    // this: it scans again instead of filtering an empty table.
    QVERIFY(!analyze_image->has_been_run);

    // Once documents are there, the next "Apply Filter" scans and shows them filtered.
    QVERIFY(program.write(documents));
    QVERIFY(typeText(filterPage()->layer_name_field_ui->widget(), QStringLiteral("e")));
    QVERIFY(clickButton(applyFilterButton()));
    // Still one box, the one from the first click, so the second scan gave no warning.
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY(analyze_image->has_been_run);
    QCOMPARE(static_cast<int>(analyze_image->hashed_data->rowCount()),
        static_cast<int>(documents.size()));
    // LOGO_PSD.psd and axb.psd drop out because "Logo" and "Ink" have no "e". indexed.psd, lab.psd
    // and wide.psd do have one in their layer names, but the default colour and size settings
    // exclude them.
    QCOMPARE(shownTable().column(0),
        inTableOrder({ "alpha.psd", kWildName, "duo.psd", "secret.psd", "multi.psd" }));
}

void TestFilters::resetBeforeAnyScan()
{
    // The documents are in place on purpose: a reset that started a scan would find them and show
    // rows.
    const StartedWindow program(documents);
    QVERIFY(program.started());

    MessageBoxCollector boxes;
    QVERIFY(clickButton(resetFiltersButton()));
    QCOMPARE(boxes.seen().size(), 0);
    const ShownTable shown = shownTable();
    // Unlike a failed scan, which leaves the view with no model, a reset installs one that has
    // headers and no rows.
    QVERIFY(shown.model != nullptr);
    QCOMPARE(shown.headers, columnSources());
    QCOMPARE(shown.rows.size(), 0);
    // The column widths are set even when there are no rows, so the first scan does not have to
    // fix the layout.
    QCOMPARE(resultsView()->columnWidth(0), 350);
    for (int column = 1; column < 6; ++column)
        QCOMPARE(resultsView()->columnWidth(column), 120);
    QVERIFY(!analyze_image->has_been_run);
}

void TestFilters::rowHeights()
{
    const StartedWindow program({ { QStringLiteral("three.psd"),
        document(3, 1, 1, { layer("Bottom"), layer("Middle"), layer("Top") }) } });
    QVERIFY(program.started());
    QTableView* view = resultsView();
    QCheckBox* show_names = filterPage()->layer_names_shown_ui->widget();

    QVERIFY(program.launch());
    QCOMPARE(view->model()->rowCount(), 1);
    const int tall = view->rowHeight(0);
    // One document with three layers has to get room for at least three lines of text. The exact
    // height depends on font and style, so it is kept in "tall" and compared with later heights
    // instead of a fixed number.
    QVERIFY2(tall >= 3 * view->fontMetrics().height(), qPrintable(QString::number(tall)));
    QCOMPARE(view->columnWidth(0), 350);
    QCOMPARE(view->columnWidth(3), 120);

    QVERIFY(setCheckBox(show_names, false));
    QVERIFY(clickButton(applyFilterButton()));
    // With the box cleared, the row shrinks to a fixed 10 however many layers it has.
    QCOMPARE(view->rowHeight(0), 10);

    // Reset sizes rows by the box as the last "Apply Filter" found it.
    QVERIFY(setCheckBox(show_names, true));
    QVERIFY(clickButton(resetFiltersButton()));
    // The box is checked again, but no "Apply Filter" followed, so the reset keeps the compact
    // height.
    QCOMPARE(view->rowHeight(0), 10);
    QCOMPARE(view->columnWidth(0), 350);

    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(view->rowHeight(0), tall);

    // Compact rows survive a new scan as long as the box stays cleared.
    QVERIFY(setCheckBox(show_names, false));
    QVERIFY(program.launch());
    // The last "Apply Filter" ran with the box checked, so a height of 10 here shows that a launch
    // reads the box itself and not the state remembered for a reset.
    QCOMPARE(view->rowHeight(0), 10);
}

// Each row's height as a plain table view sizes it at the view's column widths.
QList<int> heightsAsQtSizesThem(QTableView* view)
{
    // The reference borrows the model, since setModel() takes no ownership, and goes away on
    // return without touching the view under test.
    QTableView reference;
    reference.setFont(view->font());
    reference.setModel(view->model());
    reference.resize(view->size());
    reference.show();
    // The widths have to be copied before the rows are measured: wrapped text needs more lines in
    // a narrower column, so other widths would give other heights.
    for (int column = 0; column < view->model()->columnCount(); ++column)
        reference.setColumnWidth(column, view->columnWidth(column));
    reference.resizeRowsToContents();
    QList<int> heights;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        heights << reference.rowHeight(row);
    return heights;
}

QList<int> heightsShown(QTableView* view)
{
    QList<int> heights;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        heights << view->rowHeight(row);
    return heights;
}

// Tall rows come out exactly as a plain QTableView sizes the same rows, however
// the program measures them: one short name (where the empty row header is the
// tallest part), names that wrap, Japanese names, and names shared between rows.
void TestFilters::tallRowsAsQtSizesThem()
{
    // Hides the documents shared by the filter cases; the size compared below is that of this
    // list.
    const DocumentTree documents = {
        { "one.psd", document(3, 1, 1, { layer("a") }) },
        { "shared.psd", document(3, 1, 1, { layer("Background"), layer("Layer 1") }) },
        { "shared again.psd", document(3, 1, 1, { layer("Background"), layer("Layer 1") }) },
        { "wrapping.psd",
            document(3, 1, 1,
                { layer("Background"), layer("A long layer name - final, approved by client"),
                    layer("（最終調整・クライアント確認済み）長い名前") }) },
        { "a file name long enough to wrap in its column, with spaces between its words.psd",
            document(3, 1, 1, { layer("背景") }) },
    };
    const StartedWindow program(documents);
    QVERIFY(program.started());
    // Padded row headers outgrow a one-line row, so that their size shows.
    const QString program_sheet = qApp->styleSheet();
    // The style sheet belongs to the whole application, so it must be put back even when a failed
    // check returns early. Being declared after the window, the guard runs before the window is
    // destroyed.
    const auto restore = qScopeGuard([&program_sheet] { qApp->setStyleSheet(program_sheet); });
    // Set before the launch, so that the rows are measured with the padding in force. Top and
    // bottom together add 30 pixels to a header section.
    qApp->setStyleSheet(program_sheet + QStringLiteral("QHeaderView::section { padding: 15px; }"));
    QTableView* view = resultsView();
    QVERIFY(program.launch());
    QCOMPARE(view->model()->rowCount(), static_cast<int>(documents.size()));

    const QList<int> heights = heightsShown(view);
    QCOMPARE(heights, heightsAsQtSizesThem(view));
    // Stays 0 if one.psd is not found, which makes the last check of this test fail instead of
    // passing unnoticed.
    int one_line = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 0).data().toString() == QLatin1String("one.psd"))
            one_line = heights.at(row);
    }
    // The check would be weaker if the header never decided a row's height.
    // The row header behaves as a table view's own: a click on it selects the row.
    const QTableView plain;
    QHeaderView* rows = view->verticalHeader();
    QCOMPARE(rows->sectionsClickable(), plain.verticalHeader()->sectionsClickable());
    QCOMPARE(rows->highlightSections(), plain.verticalHeader()->highlightSections());
    // Aims at the middle of the third row's header section. The position is asked of the header
    // because the heights of the rows above it vary.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
        QPoint(rows->width() / 2, rows->sectionViewportPosition(2) + rows->sectionSize(2) / 2));
    // selectedRows() lists a row when all its columns are selected, so this also shows that the
    // click took the whole row and not a single cell.
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().constFirst().row(), 2);

    // The one-line row is as tall as its (empty) row header asks.
    QVERIFY2(one_line > 2 * view->fontMetrics().height(), qPrintable(QString::number(one_line)));
}

void TestFilters::rowsSizedWhileTheUserLooks_data()
{
    // The test branches on these exact strings. Anything other than "scroll" and "narrow" falls
    // into the sorting branch, so a new action needs a branch of its own there.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("scrolls and selects") << QStringLiteral("scroll");
    QTest::newRow("narrows a column") << QStringLiteral("narrow");
    QTest::newRow("sorts by a column") << QStringLiteral("sort");
    QTest::newRow("gives a row its own height and sorts") << QStringLiteral("resize and sort");
}

// Tall rows off screen are sized after the click has returned. Whatever the
// user does meanwhile stays done, the rows on screen do not move, and once
// sizing ends every row is as high as Qt would make it.
void TestFilters::rowsSizedWhileTheUserLooks()
{
    QFETCH(QString, meanwhile);
    constexpr int kDocuments = 120;
    DocumentTree many;
    for (int index = 0; index < kDocuments; ++index) {
        std::vector<stratavue::testing::LayerSpec> layers;
        // Gives one to five layers in turn, so that neighbouring rows need different heights.
        // Index 7, for example, has 7 % 5 = 2 and gets three: "Layer 0 of 7" to "Layer 2 of 7".
        for (int name = 0; name <= index % 5; ++name)
            layers.push_back(
                layer(QStringLiteral("Layer %1 of %2").arg(name).arg(index).toStdString()));
        // The number is padded to three digits, 7 giving "doc007.psd", so sorting by name and by
        // number agree.
        many.emplace_back(QStringLiteral("doc%1.psd").arg(index, 3, 10, QLatin1Char('0')),
            document(3, 1, 1, layers));
    }
    const StartedWindow program(many);
    QVERIFY(program.started());
    QTableView* view = resultsView();
    RowSizer& sizer = *::window->results_menu->results_field->row_sizer;

    // Taken before the launch, so that the rows off screen are still waiting when the test plays
    // the user. The pointer allows the hold to be released halfway through the test, and releases
    // it on an early return too.
    auto held = std::make_unique<RowSizer::Hold>();
    QVERIFY(program.launch());
    QCOMPARE(view->model()->rowCount(), kDocuments);
    // The rows on screen are sized at once, the others not yet.
    QVERIFY(sizer.sizing());
    const QList<int> expected_at_first = heightsAsQtSizesThem(view);
    // The last row at least partly visible. The check below it makes sure that some rows really
    // lie off screen; without them there would be nothing left to size later. The comparison stops
    // before this row, which may be cut off.
    const int last_shown = view->rowAt(view->viewport()->height() - 1);
    QVERIFY(last_shown > 0 && last_shown < kDocuments - 1);
    for (int row = 0; row < last_shown; ++row)
        QCOMPARE(view->rowHeight(row), expected_at_first.at(row));

    int top_row = 0;
    constexpr int kOwnHeight = 97;
    QString own_name;
    if (meanwhile == QLatin1String("scroll")) {
        // What a scroll bar step means depends on the view's scroll mode, so the row that ends up
        // on top is asked for afterwards and not assumed to be 70.
        view->verticalScrollBar()->setValue(70);
        top_row = view->rowAt(0);
        QVERIFY(top_row > 0);
        view->selectRow(top_row + 1);
    } else if (meanwhile == QLatin1String("narrow")) {
        // Halves the column from its usual 120 while rows are still waiting. Heights measured for
        // the old width would no longer hold, including those of rows already sized.
        view->horizontalHeader()->resizeSection(4, 60);
    } else {
        if (meanwhile == QLatin1String("resize and sort")) {
            // As a drag on the row's lower edge does.
            view->verticalHeader()->resizeSection(1, kOwnHeight);
            // The sort below may move this row, so it is remembered by file name and not by
            // number.
            own_name = view->model()->index(1, 0).data().toString();
        }
        // A real click on the header, so that sorting takes the same path as for a user. It lands
        // 10 pixels inside the column, away from the edge where a drag would resize it.
        QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
            QPoint(view->horizontalHeader()->sectionViewportPosition(4) + 10,
                view->horizontalHeader()->height() / 2));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 4);
    }
    // Read after the action, so for the sorting cases it is the document that the sort brought to
    // the top.
    const QString top_name = view->model()->index(top_row, 0).data().toString();

    held.reset();
    // Sizing goes on in the event loop, which this macro keeps running while it waits. A plain
    // QVERIFY would check once, before any waiting row had its turn.
    QTRY_VERIFY(!sizer.sizing());
    // Measured again because the sort or the narrower column has made the heights from the start
    // of the test out of date.
    QList<int> expected = heightsAsQtSizesThem(view);
    // own_name is empty unless a row was resized by hand, and then the loop does not run.
    // Otherwise that row must keep its 97 pixels, wherever the sort has put it, and not the height
    // Qt would choose.
    for (int row = 0; row < kDocuments && !own_name.isEmpty(); ++row) {
        if (view->model()->index(row, 0).data().toString() == own_name)
            expected[row] = kOwnHeight;
    }
    // Covers all 120 rows, so it also catches a row that was skipped or sized for the wrong
    // document after the sort.
    QCOMPARE(heightsShown(view), expected);
    // The view still shows the document it showed at the top.
    QCOMPARE(view->model()->index(view->rowAt(0), 0).data().toString(), top_name);
    if (meanwhile == QLatin1String("scroll")) {
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view->selectionModel()->selectedRows().constFirst().row(), top_row + 1);
    } else if (meanwhile == QLatin1String("narrow")) {
        QCOMPARE(view->columnWidth(4), 60);
    } else {
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 4);
    }
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestFilters)
#include "test_filters.moc"
