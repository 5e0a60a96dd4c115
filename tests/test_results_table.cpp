/*
 * Checks how a results table stores rows under keys, finds columns by label, selects rows by tests
 * on their cells, and is given up in slices. All tests but the first start from the same five-row
 * sample, built afresh for each use, so a store made in one cannot reach another. Two tests are
 * driven by cases: Qt Test calls the slot ending in _data to fill a table, then runs the slot of
 * the same name once per line of it. Outcomes are compared mainly as lists of keys in row order,
 * and cell by cell where the contents matter too.
 */
#include "analysis/results_table.h"

#include <QStringList>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using stratavue::Cell;
using stratavue::ResultsTable;
using stratavue::Row;

using CellTest = std::function<bool(const Cell&)>;
// Qt Test keeps the values of a data column in its meta-type system, so addColumn and QFETCH
// accept a CellTest only once it is declared here.
Q_DECLARE_METATYPE(CellTest)

namespace {

// The values index the labels in sampleTable() and the cells in makeRow(), so all three must keep
// the same order. Being unscoped, they convert by themselves to the column index that select() and
// cell() take.
enum Column { Name, Width, Mode, Layers };

// The mode comes in as a Cell, not as text, so that a row can also be made with a mode that has no
// value at all.
Row makeRow(const std::string& name, std::int64_t width, Cell mode, const std::string& layers)
{
    return Row { name, width, std::move(mode), layers };
}

// Rows chosen so that each test has rows it must keep and rows it must drop.
ResultsTable sampleTable()
{
    ResultsTable table({ "File Name", "Width in px", "Color Mode", "Layer list" });
    table.store("/t/a.psd", makeRow("a.psd", 640, std::string("RGB"), "Sky\nGround"));
    table.store("/t/B.PSD.psd", makeRow("B.PSD.psd", 100, std::string("CMYK"), ""));
    // Two traps in one row: the name has an "x" where "a.psd" has its dot, so a pattern match for
    // "a.p" would wrongly keep it, and the mode has no value, unlike the empty text in the last
    // row.
    table.store("/t/axpsd", makeRow("axpsd", 99, Cell {}, "Layer 1"));
    // Same name as the first row under another key, and a mode with a trailing space, which a
    // whole-text match for "RGB" must refuse.
    table.store("/t/s/a.psd", makeRow("a.psd", 101, std::string("RGB "), "Sky"));
    table.store("/t/e", makeRow("", 100, std::string(""), "a\nb\nc"));
    return table;
}

QStringList keysOf(const ResultsTable& table)
{
    QStringList keys;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        keys << QString::fromStdString(table.key(row));
    }
    return keys;
}

// Gives rowCount() when the key is absent, which is not a valid row, so callers must know that the
// key is there before they use the result as an index.
std::size_t rowOf(const ResultsTable& table, const std::string& key)
{
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (table.key(row) == key) {
            return row;
        }
    }
    return table.rowCount();
}

bool sameRows(const ResultsTable& left, const ResultsTable& right)
{
    // Equal key lists mean equal row counts, so after this check the loops can index both tables
    // with the same numbers. The labels are not compared.
    if (keysOf(left) != keysOf(right) || left.columnCount() != right.columnCount()) {
        return false;
    }
    for (std::size_t row = 0; row < left.rowCount(); ++row) {
        for (std::size_t column = 0; column < left.columnCount(); ++column) {
            if (left.cell(row, column) != right.cell(row, column)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print a cell when a comparison fails. Qt Test frees the returned text
// with delete[], so each branch has to hand over a fresh copy, the fixed text included.
template <> char* toString(const Cell& cell)
{
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return QTest::toString(QString::fromStdString(*text));
    }
    if (const auto* number = std::get_if<std::int64_t>(&cell)) {
        // The suffix tells the number 20 from the text "20", which would otherwise print alike in
        // a failure message.
        return QTest::toString(QString::number(*number) + QStringLiteral(" (number)"));
    }
    return qstrdup("(no value)");
}
} // namespace QTest

class TestResultsTable : public QObject {
    Q_OBJECT

private slots:
    void storeAppendsNewKeysAndReplacesPresentOnesInPlace()
    {
        ResultsTable table({ "File Name", "Width in px" });
        table.store("/x/b.psd", Row { std::string("b.psd"), std::int64_t { 1 } });
        table.store("/x/a.psd", Row { std::string("a.psd"), std::int64_t { 2 } });
        table.store("/x/c.psd", Row { std::string("c.psd"), std::int64_t { 3 } });
        // Keys are exact texts: a different spelling of the same file is another row.
        table.store("/x//a.psd", Row { std::string("a.psd"), std::int64_t { 4 } });
        // The key is already at row 1, so its number goes from 2 to 20 there. The list of four
        // keys below also shows that no fifth row was appended.
        table.store("/x/a.psd", Row { std::string("a.psd"), std::int64_t { 20 } });

        QCOMPARE(keysOf(table), QStringList({ "/x/b.psd", "/x/a.psd", "/x/c.psd", "/x//a.psd" }));
        QCOMPARE(table.cell(1, 1), Cell { std::int64_t { 20 } });
        QCOMPARE(table.cell(3, 1), Cell { std::int64_t { 4 } });
        QCOMPARE(table.columnCount(), std::size_t { 2 });
    }

    void columnOfMatchesWholeLabelExactly_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("expected"); // -1: no such column

        QTest::newRow("first") << "File Name" << 0;
        QTest::newRow("last") << "Layer list" << 3;
        QTest::newRow("other case") << "file name" << -1;
        QTest::newRow("prefix") << "File" << -1;
        QTest::newRow("trailing space") << "Color Mode " << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void columnOfMatchesWholeLabelExactly()
    {
        QFETCH(QString, label);
        QFETCH(int, expected);

        const auto column = sampleTable().columnOf(label.toStdString());
        QCOMPARE(column.has_value(), expected >= 0);
        // For an expected -1 the optional is empty and must not be dereferenced.
        if (column) {
            QCOMPARE(static_cast<int>(*column), expected);
        }
    }

    void selectKeepsPassingRowsInOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<CellTest>("test");
        QTest::addColumn<QStringList>("expected");

        const QStringList all { "/t/a.psd", "/t/B.PSD.psd", "/t/axpsd", "/t/s/a.psd", "/t/e" };

        // mid(0, 4) leaves out only the last row, whose name is an empty text.
        QTest::newRow("contains lower case")
            << static_cast<int>(Name) << stratavue::containsText("psd") << all.mid(0, 4);
        QTest::newRow("contains is case-sensitive") << static_cast<int>(
            Name) << stratavue::containsText("PSD") << QStringList { "/t/B.PSD.psd" };
        QTest::newRow("contains takes a dot literally") << static_cast<int>(
            Name) << stratavue::containsText("a.p") << QStringList { "/t/a.psd", "/t/s/a.psd" };
        QTest::newRow("empty needle keeps every text")
            << static_cast<int>(Name) << stratavue::containsText("") << all;
        QTest::newRow("contains across a line feed")
            << static_cast<int>(Layers) << stratavue::containsText("y\nG")
            << QStringList { "/t/a.psd" };
        QTest::newRow("contains part of a later name")
            << static_cast<int>(Layers) << stratavue::containsText("c") << QStringList { "/t/e" };
        // The missing key is /t/axpsd: its mode has no value, while /t/e has an empty text and
        // stays.
        QTest::newRow("empty cell contains nothing, not even the empty text")
            << static_cast<int>(Mode) << stratavue::containsText("")
            << QStringList { "/t/a.psd", "/t/B.PSD.psd", "/t/s/a.psd", "/t/e" };
        QTest::newRow("number cell contains no text")
            << static_cast<int>(Width) << stratavue::containsText("6") << QStringList {};

        QTest::newRow("one of, whole text only")
            << static_cast<int>(Mode) << stratavue::isOneOf({ "RGB", "CMYK" })
            << QStringList { "/t/a.psd", "/t/B.PSD.psd" };
        QTest::newRow("one of, empty list")
            << static_cast<int>(Mode) << stratavue::isOneOf({}) << QStringList {};
        QTest::newRow("one of the empty text matches an empty text, not an empty cell")
            << static_cast<int>(Mode) << stratavue::isOneOf({ "" }) << QStringList { "/t/e" };
        QTest::newRow("one of is case-sensitive")
            << static_cast<int>(Mode) << stratavue::isOneOf({ "rgb" }) << QStringList {};

        QTest::newRow("range is inclusive")
            << static_cast<int>(Width) << stratavue::inRange(100, 101)
            << QStringList { "/t/B.PSD.psd", "/t/s/a.psd", "/t/e" };
        QTest::newRow("single-value range")
            << static_cast<int>(Width) << stratavue::inRange(640, 640)
            << QStringList { "/t/a.psd" };
        // Widths 100 and 101 both occur in the sample, so a range that swapped its bounds would
        // keep three rows here instead of none.
        QTest::newRow("minimum above maximum")
            << static_cast<int>(Width) << stratavue::inRange(101, 100) << QStringList {};
        QTest::newRow("range on text cells")
            << static_cast<int>(Name) << stratavue::inRange(0, 1000000) << QStringList {};
    }

    void selectKeepsPassingRowsInOrder()
    {
        QFETCH(int, column);
        QFETCH(CellTest, test);
        QFETCH(QStringList, expected);

        const ResultsTable source = sampleTable();
        const ResultsTable chosen = source.select(static_cast<std::size_t>(column), test);

        QCOMPARE(keysOf(chosen), expected);
        QCOMPARE(chosen.labels(), source.labels());
        // Compared with a newly built sample, which shows that selecting left the source as it
        // was.
        QVERIFY(sameRows(source, sampleTable()));

        // Each kept row carries its own cells, not those of the row at its position in the source.
        for (std::size_t row = 0; row < chosen.rowCount(); ++row) {
            // A kept row usually sits elsewhere in the source: for the layer test "c", row 0 of
            // the selection is row 4 of the source. The key comparison above has already made sure
            // that the key exists there.
            const std::size_t from = rowOf(source, chosen.key(row));
            for (std::size_t cell = 0; cell < chosen.columnCount(); ++cell) {
                QCOMPARE(chosen.cell(row, cell), source.cell(from, cell));
            }
        }
    }

    void selectedTableKeepsItsKeysForLaterStores()
    {
        const ResultsTable chosen = sampleTable().select(Mode, stratavue::isOneOf({ "RGB" }));
        ResultsTable copy = chosen;
        // The first store must find the key carried over by the selection and replace row 0; the
        // second must append. Both go into a copy, and the last check shows that the table it was
        // copied from still has one row.
        copy.store("/t/a.psd", makeRow("a.psd", 1, std::string("RGB"), ""));
        copy.store("/t/new.psd", makeRow("new.psd", 2, std::string("RGB"), ""));

        QCOMPARE(keysOf(copy), QStringList({ "/t/a.psd", "/t/new.psd" }));
        QCOMPARE(copy.cell(0, Width), Cell { std::int64_t { 1 } });
        QCOMPARE(keysOf(chosen), QStringList { "/t/a.psd" });
    }

    // The filters apply several tests in one pass; a row stays when it passes all.
    void selectWithSeveralTestsKeepsRowsPassingEvery()
    {
        const ResultsTable source = sampleTable();
        const CellTest named_a = stratavue::containsText("a");
        const CellTest printable = stratavue::isOneOf({ "RGB", "CMYK" });
        stratavue::Selection both;
        // Names with an "a" are rows 0, 2 and 3, printable modes rows 0 and 1, so only row 0
        // passes both. Two selects in a row must give the same table, and a selection without
        // tests keeps all rows.
        both.criteria = { { Name, named_a }, { Mode, printable } };
        const ResultsTable together = source.select(both);

        QCOMPARE(keysOf(together), QStringList { "/t/a.psd" });
        QVERIFY(sameRows(together, source.select(Name, named_a).select(Mode, printable)));
        QCOMPARE(keysOf(source.select(stratavue::Selection {})), keysOf(source));
    }

    // What each test leaves out, counted over every row whatever the other
    // tests say, and a test of the row's position beside the cells' tests;
    // counting changes nothing of what is kept.
    void selectCountsWhatEachTestLeavesOut()
    {
        const ResultsTable source = sampleTable();
        const CellTest named_a = stratavue::containsText("a");
        const CellTest printable = stratavue::isOneOf({ "RGB", "CMYK" });
        const auto odd_position = [](std::size_t position) { return position % 2 == 1; };
        std::vector<std::size_t> failures;
        stratavue::Selection selection;
        selection.criteria = { { Name, named_a }, { Mode, printable } };
        selection.row_test = odd_position;
        const ResultsTable plain = source.select(selection);
        // The selection holds only a pointer to the vector, so the vector must still exist when
        // select() runs. The counts come out in the order of the criteria, with the row test last.
        selection.failures = &failures;
        const ResultsTable counted = source.select(selection);

        // Named with an "a": rows 0, 2, 3. Printable: 0, 1. Odd: 1, 3.
        QCOMPARE(failures, (std::vector<std::size_t> { 2, 3, 3 }));
        QVERIFY(sameRows(plain, counted));
        QCOMPARE(keysOf(counted), QStringList {});
        selection.criteria = { { Name, named_a } };
        selection.failures = nullptr;
        // The position is the one in the source: of rows 0, 2 and 3, only 3 is odd. Counted among
        // the rows that pass the name test, the odd one would be /t/axpsd instead.
        QCOMPARE(keysOf(source.select(selection)), QStringList { "/t/s/a.psd" });
    }

    // A selected table shares its rows with its source: storing into the source
    // afterwards must not show through.
    void selectedTableIsUnchangedByLaterStoresIntoItsSource()
    {
        ResultsTable source = sampleTable();
        const ResultsTable chosen = source.select(Mode, stratavue::isOneOf({ "RGB" }));
        const ResultsTable before = chosen;
        // Each store uses a key the table already has, so it replaces a row and the row count that
        // bounds the loop stays at five.
        for (std::size_t row = 0; row < source.rowCount(); ++row)
            source.store(source.key(row), makeRow("changed.psd", 9, std::string("CMYK"), "x"));

        QVERIFY(sameRows(chosen, before));
        // A change that reached both the selection and its copy would pass the comparison above;
        // the fixed text catches it.
        QCOMPARE(chosen.cell(0, Mode), Cell { std::string("RGB") });
        QCOMPARE(source.cell(0, Mode), Cell { std::string("CMYK") });
    }

    // A table goes a slice at a time only when the one releasing it is its last
    // owner; rows it shares with a table made from it stay whole.
    void releaseGoesInSlicesAndSparesOtherOwners()
    {
        auto source = std::make_shared<ResultsTable>(sampleTable());
        QVERIFY(source->rowOf("/t/e").has_value()); // the key index is made
        const ResultsTable chosen = source->select(Mode, stratavue::isOneOf({ "RGB" }));
        std::shared_ptr<const ResultsTable> released = source;

        // Another owner: the reference goes, the table stays.
        QVERIFY(!stratavue::releaseSome(released, 1));
        QVERIFY(!released);
        QCOMPARE(source->rowCount(), std::size_t { 5 });

        // Moving, not copying, leaves this pointer as the table's only owner. With a second owner
        // the first call would just drop the reference, as above, and no slice would be counted.
        released = std::move(source);
        int slices = 0;
        // True means that some of the table is left and the pointer still holds it; the call that
        // finishes returns false, empties the pointer and is not counted as a slice.
        while (stratavue::releaseSome(released, 2)) {
            QVERIFY(released);
            ++slices;
        }
        QVERIFY(!released);
        // The index's five entries, then the five rows, two at a time.
        QCOMPARE(slices, 5);
        // The selected row was shared with the table just released, so its key and its text must
        // still be readable here.
        QCOMPARE(keysOf(chosen), QStringList({ "/t/a.psd" }));
        QCOMPARE(chosen.cell(0, Layers), Cell { std::string("Sky\nGround") });
    }
};

// Runs the tests under a QCoreApplication, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TestResultsTable)
#include "test_results_table.moc"
