// Pictures in the results: the Preview column, the grid that shows the same
// rows in the table's place, and the cache both draw from.

#include "analysis/item_roles.h"
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/mo_catalog.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "picture_documents.h"
#include "psd_writer.h"
#include "widgets/picture_cache.h"
#include "widgets/preview_column_delegate.h"
#include "widgets/results_grid.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/results_pictures.h"
#include "window/results_selection.h"
#include "window/results_view_actions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTableView>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using stratavue::testing::flatComposite;
using stratavue::testing::flatThumbnail;
using stratavue::testing::near;
using stratavue::testing::PsdSpec;
using stratavue::testing::versionInfo;

Q_DECLARE_METATYPE(stratavue::testing::PsdSpec)

namespace {

// How long a state may take to come on a loaded machine under the sanitizers.
constexpr int kPatience = 30000;

ResultsPictures* pictures()
{
    return window->results_menu->results_actions->pictures();
}

ResultsGrid* grid()
{
    return pictures()->grid();
}

PictureCache* cache()
{
    return pictures()->cache();
}

QString viewIni(const StartedWindow& program)
{
    QFile file(QDir(program.directory().path()).filePath(QStringLiteral("view.ini")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A document with a thumbnail of one colour, one with its composite alone,
// and one saved without "Maximize compatibility" and without a thumbnail.
PsdSpec withThumbnail(QColor color)
{
    PsdSpec spec = stratavue::testing::document(3, 400, 200);
    spec.resources = { flatThumbnail(1036, 40, 20, color) };
    return spec;
}

PsdSpec withoutComposite()
{
    PsdSpec spec = flatComposite(3, 30, 30, 8, { 255, 255, 255 });
    spec.resources = { versionInfo(false) };
    return spec;
}

bool chooseFromHeaderMenu(const QString& text)
{
    QHeaderView* header = resultsView()->horizontalHeader();
    return chooseFromMenu(header->viewport(),
        QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2), text);
}

int previewColumn()
{
    return shownTable().headers.indexOf(QStringLiteral("Preview"));
}

QModelIndex previewCell(int row)
{
    return resultsView()->model()->index(row, previewColumn());
}

// The picture the Preview cell of row shows.
PictureKey previewKey(int row)
{
    const QModelIndex index = previewCell(row);
    return { index.data(kPathRole).toByteArray(),
        PreviewColumnDelegate::sideFor(resultsView()->visualRect(index).size()) };
}

PictureKey gridKey(int row)
{
    return { grid()->model()->index(row, 0).data(kPathRole).toByteArray(), grid()->pictureSide() };
}

bool pictureCame(const PictureKey& key)
{
    return QTest::qWaitFor([&key] { return cache()->find(key) != nullptr; }, kPatience);
}

// What the view shows in rect of its viewport, as painted now.
QImage shownIn(QAbstractItemView* view, const QRect& rect)
{
    return view->viewport()->grab(rect).toImage();
}

// Whether every pixel of image is of one colour.
bool plain(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// The tooltip of a cell of view, as a rest of the mouse there brings it up.
QString toolTipOf(QAbstractItemView* view, const QModelIndex& index)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kPatience))
        return QStringLiteral("[earlier tooltip stays]");
    const QPoint at = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, kPatience))
        return QStringLiteral("[no tooltip]");
    return QToolTip::text();
}

QPoint itemCentre(int row)
{
    return grid()->visualRect(grid()->model()->index(row, 0)).center();
}

// Presses key with modifiers on the view the rows show in.
// Presses a key in the view shown, with the main window active as the user's
// keyboard has it: a shortcut of the window answers only then, and a new
// window, after a language switch say, may not be active yet.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    ::window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(::window));
    QTest::keyClick(pictures()->shownView(), key, modifiers);
}

void ctrlWheel(int delta)
{
    const QPointF at = QRectF(grid()->viewport()->rect()).center();
    QWheelEvent event(at, grid()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid()->viewport(), &event);
}

QList<int> selectedRows()
{
    return window->results_menu->results_actions->selectedRows();
}

// Holds each picture read back until let go, and records the paths read.
class HeldReads {
public:
    HeldReads()
    {
        PictureCache::setReadHook([this](const std::string& path) {
            {
                const std::lock_guard<std::mutex> locker(m_mutex);
                m_paths << QByteArray::fromStdString(path);
            }
            ++m_started;
            ++m_inside;
            m_gate.acquire();
            --m_inside;
        });
    }
    ~HeldReads()
    {
        // A test that failed half way may leave reads held: they finish
        // before the hook goes.
        m_gate.release(1 << 20);
        if (!QTest::qWaitFor([this] { return m_inside == 0; }, kPatience))
            qWarning("picture reads are still held");
        PictureCache::setReadHook({});
    }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    int started() const { return m_started; }
    void letGo() { m_gate.release(1 << 20); }
    QList<QByteArray> paths() const
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        return m_paths;
    }

private:
    QSemaphore m_gate;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_paths;
    std::atomic<int> m_started { 0 };
    std::atomic<int> m_inside { 0 };
};

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void previewColumnShowsEachDocumentsPicture_data();
    void previewColumnShowsEachDocumentsPicture();
    void compactRowsShowNoPicture();
    void previewColumnIsNeitherCopiedNorSorted();
    void gridSharesTheTablesSelectionAndModel();
    void gridMenuAndDoubleClickActOnItsItems();
    void gridSizesAreChosenAndKept();
    void gridMarksDocumentsWithoutPicture_data();
    void gridMarksDocumentsWithoutPicture();
    void cacheKeepsToItsBound();
    void readsForRowsScrolledAwayAreDropped();
};

void TestPictures::previewColumnShowsEachDocumentsPicture_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<QColor>("color"); // invalid: no picture
    QTest::addColumn<QString>("reason");

    QTest::newRow("thumbnail") << withThumbnail(Qt::red) << QColor(Qt::red) << QString();
    QTest::newRow("composite only")
        << flatComposite(3, 30, 30, 8, { 0, 0, 255 }) << QColor(Qt::blue) << QString();
    QTest::newRow("neither: composite not stored")
        << withoutComposite() << QColor() << QStringLiteral("No thumbnail, composite not stored");
    QTest::newRow("neither: composite of a mode without pictures") << flatComposite(7, 10, 10, 8,
        { 50, 128, 128 }) << QColor() << QStringLiteral("No thumbnail, composite cannot be shown");
}

void TestPictures::previewColumnShowsEachDocumentsPicture()
{
    QFETCH(PsdSpec, spec);
    QFETCH(QColor, color);
    QFETCH(QString, reason);
    const StartedWindow program({ { QStringLiteral("doc.psd"), spec } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Preview")));
    QVERIFY(previewColumn() >= 6);
    QVERIFY(viewIni(program).contains(QStringLiteral("preview")));
    // Pictures are read apart: showing their column reads no details.
    QVERIFY(shownModel(resultsView())->table().facts(0) == nullptr);

    resultsView()->scrollTo(previewCell(0));
    const PictureKey key = previewKey(0);
    QVERIFY(key.side > 0);
    QVERIFY(pictureCame(key));
    const PictureCache::Picture* picture = cache()->find(key);
    const QRect cell = resultsView()->visualRect(previewCell(0));
    const QImage shown = shownIn(resultsView(), cell);
    if (color.isValid()) {
        QVERIFY(picture->missing == nullptr);
        const QColor centre = shown.pixelColor(shown.rect().center());
        QVERIFY2(near(centre, color), qPrintable(centre.name()));
    } else {
        QVERIFY(picture->pixmap.isNull());
        QCOMPARE(PictureCache::missingText(*picture), reason);
        // The cell shows it, shortened, and its tooltip says it whole.
        QVERIFY(!plain(shown));
        QCOMPARE(toolTipOf(resultsView(), previewCell(0)), reason);
    }
}

// Compact rows are 10 pixels high: their Preview cells show nothing, and
// nothing is read for them until the rows are tall again.
void TestPictures::compactRowsShowNoPicture()
{
    const StartedWindow program({ { QStringLiteral("doc.psd"), withThumbnail(Qt::green) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Preview")));
    HeldReads reads;
    reads.letGo();
    QVERIFY(setCheckBox(filterPage()->layer_names_shown_ui->widget(), false));
    QVERIFY(clickButton(filterPage()->apply_filter->widget()));
    resultsView()->scrollTo(previewCell(0));
    QTRY_COMPARE(resultsView()->rowHeight(0), 10);
    const QRect cell = resultsView()->visualRect(previewCell(0));
    QVERIFY(plain(shownIn(resultsView(), cell)));
    QCOMPARE(previewKey(0).side, 0);
    // The paint above would have asked for a picture on the next turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!cache()->busy());
    QVERIFY(reads.paths().isEmpty());

    QVERIFY(setCheckBox(filterPage()->layer_names_shown_ui->widget(), true));
    QVERIFY(clickButton(filterPage()->apply_filter->widget()));
    resultsView()->scrollTo(previewCell(0));
    QTRY_VERIFY(resultsView()->rowHeight(0) > 10);
    QVERIFY(previewKey(0).side > 0);
    QVERIFY(pictureCame(previewKey(0)));
    QCOMPARE(reads.paths().size(), 1);
    const QImage shown = shownIn(resultsView(), resultsView()->visualRect(previewCell(0)));
    QVERIFY(near(shown.pixelColor(shown.rect().center()), Qt::green));
}

void TestPictures::previewColumnIsNeitherCopiedNorSorted()
{
    const StartedWindow program({ { QStringLiteral("b.psd"), withThumbnail(Qt::red) },
        { QStringLiteral("a.psd"), withThumbnail(Qt::blue) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Preview")));
    QVERIFY(chooseFromHeaderMenu(QStringLiteral("Depth")));
    const QStringList before = shownTable().column(0);

    QHeaderView* header = resultsView()->horizontalHeader();
    const int column = previewColumn();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2));
    QCoreApplication::processEvents();
    QCOMPARE(shownTable().column(0), before);
    QVERIFY(shownModel(resultsView())->inWalkOrder());
    QVERIFY(!header->isSortIndicatorShown());

    resultsView()->selectAll();
    QTest::keySequence(resultsView(), QKeySequence::Copy);
    const QString titles = QApplication::clipboard()->text().section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(titles.endsWith(QStringLiteral("\tHas hidden layers\tDepth")), qPrintable(titles));
}

void TestPictures::gridSharesTheTablesSelectionAndModel()
{
    const StartedWindow program({ { QStringLiteral("1.psd"), withThumbnail(Qt::red) },
        { QStringLiteral("2.psd"), withThumbnail(Qt::green) },
        { QStringLiteral("3.psd"), withoutComposite() } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QVERIFY(!pictures()->gridShown());
    clickRow(1);
    QCOMPARE(selectedRows(), QList<int>({ 1 }));

    press(Qt::Key_G);
    QVERIFY(pictures()->gridShown());
    QVERIFY(grid()->isVisible() && !resultsView()->isVisible());
    QVERIFY(viewIni(program).contains(QStringLiteral("view = grid")));
    QCOMPARE(grid()->model(), resultsView()->model());
    QCOMPARE(grid()->selectionModel(), resultsView()->selectionModel());
    QVERIFY(grid()->selectionModel()->isRowSelected(1, QModelIndex()));

    // Chosen in the grid, whole rows of the table.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, itemCentre(2));
    QCOMPARE(selectedRows(), QList<int>({ 1, 2 }));

    QVERIFY(chooseFromMenu(grid()->viewport(), itemCentre(0), QStringLiteral("Show as List")));
    QVERIFY(resultsView()->isVisible() && !grid()->isVisible());
    QVERIFY(viewIni(program).contains(QStringLiteral("view = list")));
    QCOMPARE(selectedRows(), QList<int>({ 1, 2 }));
    clickRow(0);
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Show as Grid")));
    QVERIFY(grid()->isVisible());
    QCOMPARE(selectedRows(), QList<int>({ 0 }));
    QVERIFY(grid()->selectionModel()->isRowSelected(0, QModelIndex()));

    // A filter shows a new model: the grid shows it too, with its selection.
    QVERIFY(typeText(filterPage()->file_name_filter_ui->widget(), QStringLiteral("2")));
    QVERIFY(clickButton(applyFilterButton()));
    QCOMPARE(grid()->model(), resultsView()->model());
    QCOMPARE(grid()->model()->rowCount(), 1);
    QCOMPARE(grid()->selectionModel(), resultsView()->selectionModel());
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(0));
    QCOMPARE(selectedRows(), QList<int>({ 0 }));

    // And so does a language switch's re-run; Ctrl+G goes back.
    const QList<MessageBoxSeen> boxes = switchLanguage(1);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(grid()->model(), resultsView()->model());
    QCOMPARE(grid()->selectionModel(), resultsView()->selectionModel());
    press(Qt::Key_G);
    QVERIFY(!pictures()->gridShown());
    QVERIFY(viewIni(program).contains(QStringLiteral("view = list")));
}

void TestPictures::gridMenuAndDoubleClickActOnItsItems()
{
    const StartedWindow program({ { QStringLiteral("a/one.psd"), withThumbnail(Qt::red) },
        { QStringLiteral("b/two.psd"), withThumbnail(Qt::blue) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    press(Qt::Key_G);
    QVERIFY(pictures()->gridShown());
    const QString second
        = QString::fromUtf8(grid()->model()->index(1, 0).data(kPathRole).toByteArray());

    const RecordedOpens opens;
    // A click, then a second press that Qt reports as a double click.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(1));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(1));
    QTRY_COMPARE(opens.urls, QList<QUrl>({ QUrl::fromLocalFile(second) }));

    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, itemCentre(1));
    QVERIFY(chooseFromMenu(grid()->viewport(), itemCentre(1), QStringLiteral("Copy Path")));
    QCOMPARE(
        QApplication::clipboard()->text(), QDir::toNativeSeparators(second) + QLatin1Char('\n'));
    QVERIFY(chooseFromMenu(grid()->viewport(), itemCentre(0), QStringLiteral("Open")));
    QTRY_COMPARE(opens.urls.size(), 2);
    QCOMPARE(opens.urls.at(1),
        QUrl::fromLocalFile(
            QString::fromUtf8(grid()->model()->index(0, 0).data(kPathRole).toByteArray())));
    // The table's tooltip: the document's path, and its picture once read.
    QVERIFY(toolTipOf(grid(), grid()->model()->index(1, 0))
                .contains(QDir::toNativeSeparators(second).toHtmlEscaped()));
    // Keys reach the grid's rows as the table's.
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(), QList<int>({ 0, 1 }));
}

void TestPictures::gridSizesAreChosenAndKept()
{
    StartedWindow program({ { QStringLiteral("doc.psd"), withThumbnail(Qt::red) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    press(Qt::Key_G);
    QCOMPARE(grid()->sizeIndex(), 1);
    const QSize medium = grid()->gridSize();

    ctrlWheel(120);
    QCOMPARE(grid()->sizeIndex(), 2);
    QVERIFY(grid()->gridSize().height() > medium.height());
    ctrlWheel(120);
    QCOMPARE(grid()->sizeIndex(), 2);
    press(Qt::Key_Minus);
    press(Qt::Key_Minus);
    QCOMPARE(grid()->sizeIndex(), 0);
    press(Qt::Key_Minus);
    QCOMPARE(grid()->sizeIndex(), 0);
    QVERIFY(grid()->gridSize().height() < medium.height());
    press(Qt::Key_Plus);
    QCOMPARE(grid()->sizeIndex(), 1);
    // Half a notch at a time, as a touchpad turns.
    ctrlWheel(-60);
    QCOMPARE(grid()->sizeIndex(), 1);
    ctrlWheel(-60);
    QCOMPARE(grid()->sizeIndex(), 0);
    QVERIFY(viewIni(program).contains(QStringLiteral("grid_size = small")));
    // Its picture comes at the size shown.
    QVERIFY(pictureCame(gridKey(0)));
    QCOMPARE(cache()->find(gridKey(0))->pixmap.width(), ResultsGrid::kSides[0]);

    QVERIFY(program.restart());
    QVERIFY(pictures()->gridShown());
    QCOMPARE(grid()->sizeIndex(), 0);
    // Shown from the start in the table's place, as wide as the table is let be.
    QCOMPARE(grid()->minimumWidth(), resultsView()->minimumWidth());
}

void TestPictures::gridMarksDocumentsWithoutPicture_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
}

void TestPictures::gridMarksDocumentsWithoutPicture()
{
    QFETCH(QString, language);
    stratavue::mo::Catalog catalog;
    std::string error;
    QVERIFY2(loadBuiltCatalog(language, &catalog, &error), error.c_str());
    const QString reason
        = translated(catalog, QStringLiteral("No thumbnail, composite not stored"));

    const StartedWindow program({ { QStringLiteral("picture.psd"), withThumbnail(Qt::red) },
                                    { QStringLiteral("none.psd"), withoutComposite() } },
        WindowOptions().language(language));
    QVERIFY(program.started());
    QVERIFY(program.launch());
    press(Qt::Key_G);
    const int none
        = grid()->model()->index(0, 0).data().toString() == QLatin1String("none.psd") ? 0 : 1;
    QVERIFY(pictureCame(gridKey(none)));
    QVERIFY(pictureCame(gridKey(1 - none)));
    QCOMPARE(PictureCache::missingText(*cache()->find(gridKey(none))), reason);

    // The picture above the name, and in the other's place a mark, not a picture.
    const int side = grid()->pictureSide();
    auto pictureArea = [side](int row) {
        const QRect item = grid()->visualRect(grid()->model()->index(row, 0));
        return QRect(item.center().x() - side / 4, item.top() + side / 4, side / 2, side / 2);
    };
    const QImage shown = shownIn(grid(), pictureArea(1 - none));
    QVERIFY(near(shown.pixelColor(shown.rect().center()), Qt::red));
    const QImage mark = shownIn(grid(), pictureArea(none));
    QVERIFY(!plain(mark));
    QVERIFY(!near(mark.pixelColor(mark.rect().center()), Qt::red));
}

void TestPictures::cacheKeepsToItsBound()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::vector<PictureKey> keys;
    for (int document = 0; document < 12; ++document) {
        const QString path = folder.filePath(QStringLiteral("%1.psd").arg(document));
        QVERIFY(writeDocument(path,
            flatComposite(3, 40, 40, 8, { static_cast<std::uint16_t>(document * 20), 0, 0 })));
        keys.push_back({ QFile::encodeName(path), 64 });
    }
    // Room for three pictures of 64 × 64.
    PictureCache pictures(nullptr, 3 * (64 * 64 * 4 / 1024 + 1));
    HeldReads reads;
    reads.letGo();
    const QObject client;
    pictures.want(&client, keys);
    QVERIFY(QTest::qWaitFor([&pictures] { return !pictures.busy(); }, kPatience));
    QCOMPARE(reads.paths().size(), 12);
    QCOMPARE(pictures.keptCount(), 3);
    QVERIFY(pictures.keptKiB() <= pictures.boundKiB());
    QVERIFY(pictures.find(keys.back()) != nullptr);
    QVERIFY(pictures.find(keys.front()) == nullptr);
    QCOMPARE(pictures.find(keys.back())->pixmap.size(), QSize(64, 64));

    // Let go, a picture is read again when wanted again; a kept one is not.
    pictures.want(&client, { keys.front(), keys.back() });
    QVERIFY(QTest::qWaitFor([&pictures] { return !pictures.busy(); }, kPatience));
    QCOMPARE(reads.paths().size(), 13);
    QCOMPARE(reads.paths().back(), keys.front().path);
}

// The grid scrolled far from where it was reading: what it wanted there and
// had not begun is never read, and the rows now in view are.
void TestPictures::readsForRowsScrolledAwayAreDropped()
{
    DocumentTree tree;
    for (int document = 0; document < 300; ++document)
        tree.push_back({ QStringLiteral("%1.psd").arg(document, 3, 10, QLatin1Char('0')),
            flatComposite(3, 8, 8, 8, { static_cast<std::uint16_t>(document % 250), 0, 0 }) });
    const StartedWindow program(tree);
    QVERIFY(program.started());
    QVERIFY(program.launch());
    HeldReads reads;
    press(Qt::Key_G);
    press(Qt::Key_Minus);
    QVERIFY(grid()->sizeIndex() == 0);
    // Both reads at once are held; the rest of the screen and the next wait.
    QTRY_COMPARE(reads.started(), PictureCache::kReadsAtOnce);
    const auto [top_first, top_last] = grid()->shownRows();
    QCOMPARE(top_first, 0);
    QVERIFY(top_last > PictureCache::kReadsAtOnce);
    QVERIFY(cache()->wanted(gridKey(top_last)));

    const int last_row = grid()->model()->rowCount() - 1;
    QTRY_VERIFY([&] {
        grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum());
        return grid()->shownRows().second == last_row;
    }());
    const int bottom_first = grid()->shownRows().first;
    QVERIFY(bottom_first > 2 * top_last + 1);
    QTRY_VERIFY(cache()->wanted(gridKey(last_row)));
    QVERIFY(!cache()->wanted(gridKey(top_last)));

    reads.letGo();
    QVERIFY(pictureCame(gridKey(last_row)));
    QVERIFY(QTest::qWaitFor([] { return !cache()->busy(); }, kPatience));
    const QList<QByteArray> read = reads.paths();
    for (int row = PictureCache::kReadsAtOnce; row <= top_last; ++row)
        QVERIFY2(!read.contains(gridKey(row).path), qPrintable(QString::number(row)));
    for (int row = bottom_first; row <= last_row; ++row)
        QVERIFY2(read.contains(gridKey(row).path), qPrintable(QString::number(row)));
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
