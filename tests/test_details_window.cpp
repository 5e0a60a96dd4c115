// The Details window: everything about the document of the current row, read
// again from the file on a thread of its own, in the language in force.

#include "analysis/psd_reader.h"
#include "analysis/results_display_abstract_table.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/mo_catalog.h"
#include "gui_session.h"
#include "psd_blocks.h"
#include "psd_writer.h"
#include "window/details_window.h"
#include "window/main_window.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using stratavue::testing::document;
using stratavue::testing::group;
using stratavue::testing::ImageResourceSpec;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdSpec;
using stratavue::testing::TaggedBlockSpec;
using stratavue::testing::Writer;

namespace {

// Opens the Details window on documents built with known contents and compares its properties,
// lists and layer tree with them. A test calls survey() to start a session and launch it, opens
// the window from the context menu or with Ctrl+I, and waits for reading() to turn false before it
// checks a finished document, since files are read on another thread. The helpers find widgets by
// object name below detailsWindow(), which is null until the window has been opened, so they are
// of use only after that. HeldReads stops reads at a hook to make the states in between
// observable, and cleanup() lets the last read end before the session goes.
DetailsWindow* detailsWindow()
{
    return ::window != nullptr ? ::window->findChild<DetailsWindow*>() : nullptr;
}

// The default of four zero bytes serves blocks whose presence is what counts in these tests, such
// as SoCo and vmsk.
TaggedBlockSpec block(const char* key, std::vector<std::uint8_t> data = { 0, 0, 0, 0 })
{
    return TaggedBlockSpec { "8BIM", key, std::move(data), 0 };
}

// Takes and returns the spec by value, so that calls can be nested inside the braced layer lists
// below.
LayerSpec withId(LayerSpec spec, std::uint32_t id)
{
    spec.layer_id = id;
    return spec;
}

// Nested groups, one of them hidden; a text layer with fonts; a placed file
// found beside the document and one missing; two siblings of the same name.
PsdSpec nestedDocument()
{
    LayerSpec inside = withId(layer("Inside"), 3);
    // No known blend-mode key, so the tree is expected to show the four letters as they are.
    inside.blend_mode = "xyzw";
    LayerSpec deepest = layer("Deepest");
    // Without a stored ID the last cell of this layer's row has to stay empty instead of showing a
    // number.
    deepest.write_layer_id = false;
    LayerSpec title = withId(layer("Title"), 7);
    // The first text run is in "Title (Bold)", the second falls back to "Base-Font"; the fonts are
    // expected in that order, though Base-Font is passed first. Color label 5 is shown as Blue.
    title.extra_blocks = { block("TySh",
                               stratavue::testing::typeToolBlock(
                                   stratavue::testing::engineData("Base-Font", "Title (Bold)"))),
        block("lclr", { 0, 5, 0, 0, 0, 0, 0, 0 }) };
    LayerSpec frame = withId(layer("Frame"), 11);
    frame.more_flags = 0x10;
    // SoCo together with vmsk makes this a shape with a vector mask. Label 9 has no name to show,
    // so its number is expected in the tree.
    frame.extra_blocks
        = { block("SoCo"), block("vmsk"), block("lclr", { 0, 9, 0, 0, 0, 0, 0, 0 }) };
    LayerSpec placed = withId(layer("Placed"), 12);
    // SoLE makes the layer a smart object. The fill opacity is a byte out of 255: 51 / 255 is 20%.
    placed.extra_blocks
        = { block("SoLE", std::vector<std::uint8_t>(8, 0)), block("iOpa", { 51, 0, 0, 0 }) };
    // The trailing space belongs to the key, as blend-mode keys are four bytes long.
    placed.blend_mode = "mul ";
    // 128 / 255 is 50.2%, which the tree shows as 50%.
    placed.opacity = 128;
    placed.clipped = true;
    placed.mask_data = std::vector<std::uint8_t>(20, 0);

    // Twelve entries in all, three of them groups, which are the two counts the properties show.
    // Layers are listed bottom first, and the tree is expected in this same order. The two Copy
    // layers are siblings, and hidden entries occur both at the top level and inside a shown
    // group, so the problem list has something to find.
    PsdSpec spec = document(3, 64, 32,
        { withId(layer("Background"), 1),
            withId(group("Hidden group", { inside, withId(group("Deeper", { deepest }), 4) }, true),
                2),
            withId(group("Shown group",
                       { title, withId(layer("Copy"), 8), withId(layer("Copy"), 9),
                           withId(layer("Own hidden", true), 10), frame }),
                6),
            placed });
    // 300.5 pixels per inch as 16.16 fixed point.
    const std::uint32_t resolution = 300u * 65536 + 32768;
    // Resource 1005 gives the resolution in both directions, 1039 the ICC profile and 1057 the
    // version info, whose single byte of 1 says that the composite image is real. done() refers
    // into a temporary Writer, which lives until the end of the full expression, long enough for
    // the bytes to be copied.
    spec.resources = {
        ImageResourceSpec {
            1005, Writer().u32(resolution).u16(1).u16(2).u32(resolution).u16(1).u16(2).done() },
        ImageResourceSpec { 1039, stratavue::testing::iccProfile({ { "", "sRGB IEC61966-2.1" } }) },
        ImageResourceSpec { 1057, Writer().u32(1).u8(1).unicode("").unicode("").u32(1).done() }
    };
    Writer links;
    // Neither stored path exists on disk. beside.png can be found only by its name next to the
    // document, where showsTheWholeDocument() puts such a file; gone.png is nowhere.
    links.bytes(stratavue::testing::linkedFileItem(
        "liFE", "beside.png", "file:///nowhere/beside.png", "nowhere/beside.png"));
    links.bytes(stratavue::testing::linkedFileItem(
        "liFE", "gone.png", "file:///nowhere/gone.png", "nowhere/gone.png"));
    // Both items go into one block, one straight after the other, so a reader has to step from the
    // first to the second by its length.
    spec.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2", links.done(), 0 } };
    return spec;
}

// The texts of one language, as the build's catalogue has them.
class Texts {
public:
    explicit Texts(const QString& language)
    {
        std::string error;
        // The reason of a failure goes to the test log. The object can still be used after it, so
        // a test has to ask loaded() before it trusts a text.
        m_loaded = loadBuiltCatalog(language, &m_catalog, &error);
        if (!m_loaded)
            qWarning("%s", error.c_str());
    }
    bool loaded() const { return m_loaded; }
    QString operator()(const QString& source) const { return translated(m_catalog, source); }

private:
    stratavue::mo::Catalog m_catalog;
    bool m_loaded = false;
};

QString propertyValue(const char* name)
{
    const auto* value = detailsWindow()->findChild<QLabel*>(QLatin1String(name));
    return value != nullptr ? value->text() : QStringLiteral("(no such property)");
}

QString propertyTitle(const char* name)
{
    auto* value = detailsWindow()->findChild<QLabel*>(QLatin1String(name));
    // The title is found from the value's label through the form layout that pairs them, so both
    // must sit in the QFormLayout of the value's parent. If a step fails the result is empty and
    // the comparison fails instead of the program crashing.
    auto* form
        = value != nullptr ? qobject_cast<QFormLayout*>(value->parentWidget()->layout()) : nullptr;
    const auto* title
        = form != nullptr ? qobject_cast<QLabel*>(form->labelForField(value)) : nullptr;
    return title != nullptr ? title->text() : QString();
}

QString statusText()
{
    const auto* status = detailsWindow()->findChild<QLabel*>(QStringLiteral("status"));
    // A hidden label counts as no status, whatever text it still holds. isVisible() is also false
    // when the window itself is closed, so this says something only about an open window.
    return status->isVisible() ? status->text() : QString();
}

QString headingText()
{
    return detailsWindow()->findChild<QLabel*>(QStringLiteral("heading"))->text();
}

QStringList listItems(const char* name)
{
    QStringList items;
    const auto* list = detailsWindow()->findChild<QListWidget*>(QLatin1String(name));
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    return items;
}

QStringList linkRows()
{
    QStringList rows;
    const auto* links = detailsWindow()->findChild<QTreeWidget*>(QStringLiteral("links"));
    for (int row = 0; row < links->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = links->topLevelItem(row);
        // Three columns: name, stored path and state. A placeholder row fills just the first and
        // comes out as "None |  | ".
        rows << item->text(0) + QLatin1String(" | ") + item->text(1) + QLatin1String(" | ")
                + item->text(2);
    }
    return rows;
}

QStringList groupBoxTitles()
{
    QStringList titles;
    for (const QGroupBox* box : detailsWindow()->findChildren<QGroupBox*>()) {
        // isVisibleTo() asks whether a box would show if the window did, so boxes hidden for lack
        // of content are left out without regard to the window's own state.
        if (box->isVisibleTo(detailsWindow()))
            titles << box->title();
    }
    // Sorted so that the comparison does not depend on the layout or on the order of creation;
    // expected lists have to be sorted as well.
    titles.sort();
    return titles;
}

QTreeView* layerView()
{
    return detailsWindow()->findChild<QTreeView*>(QStringLiteral("layers"));
}

// Each row of the layer tree as its cells joined by " | ", indented two
// spaces a level, marked when it is greyed; a group's row says when the view
// holds it closed.
void collectLayerRows(const QModelIndex& parent, int depth, QStringList* rows)
{
    const QAbstractItemModel* model = layerView()->model();
    // Greyed means the palette's colour for disabled text, so the check follows the style the
    // tests run under instead of a fixed colour.
    const QColor greyed = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(parent); ++column)
            cells << model->index(row, column, parent).data().toString();
        const QModelIndex index = model->index(row, 0, parent);
        // Depth 2 gives four spaces in front of the name, as for Deepest in the expected rows.
        QString line = QString(depth * 2, QLatin1Char(' ')) + cells.join(QLatin1String(" | "));
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.isValid() && foreground.value<QBrush>().color() == greyed)
            line += QLatin1String(" [greyed: ") + index.data(Qt::ToolTipRole).toString()
                + QLatin1Char(']');
        // No expected row carries this mark, which is how the tests make sure that groups start
        // out open.
        if (model->hasChildren(index) && !layerView()->isExpanded(index))
            line += QLatin1String(" [closed]");
        *rows << line;
        // Children hang below the index in column 0, so that one is passed on as the parent. A
        // group's row is added before those of its children.
        collectLayerRows(index, depth + 1, rows);
    }
}

QStringList layerRows()
{
    QStringList rows;
    collectLayerRows(QModelIndex(), 0, &rows);
    return rows;
}

QStringList layerHeaders()
{
    QStringList headers;
    const QAbstractItemModel* model = layerView()->model();
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    return headers;
}

// Presses Ctrl+I in the results view, with the main window active as the
// user's keyboard has it.
bool pressDetailsKey()
{
    ::window->activateWindow();
    resultsView()->setFocus();
    // A shortcut is delivered only to the active window, and activation is up to the window
    // system, so it has to be waited for. False here means that the key was never pressed.
    if (!QTest::qWaitForWindowActive(::window))
        return false;
    QTest::keyClick(resultsView(), Qt::Key_I, Qt::ControlModifier);
    return detailsWindow() != nullptr && detailsWindow()->isVisible();
}

// Holds each read of the Details window at its start until released, and
// records the documents read. The state outlives the test's object, since a
// reading thread may still be on its way out of the hook.
class HeldReads {
public:
    HeldReads() : m_state(std::make_shared<State>())
    {
        // The lambda keeps its own shared pointer to the state and not a pointer to this object,
        // so a read still inside the hook has valid memory after the destructor has run.
        DetailsWindow::setReadHook([state = m_state](const std::string& path) {
            {
                QMutexLocker lock(&state->mutex);
                state->started << QString::fromStdString(path);
            }
            // Waits outside the lock's scope. Holding the mutex here would block started() in the
            // test's thread, which could then never get to releaseOne(). The path is recorded
            // before the wait, so a test sees a read that is still held.
            state->release.acquire();
        });
    }
    ~HeldReads()
    {
        // The hook is removed first, so that reads beginning from now on do not enter it. The 1000
        // permits then free those already waiting, far more than a test starts.
        DetailsWindow::setReadHook({});
        m_state->release.release(1000);
    }
    // The destructor of a copy would remove the hook and free the reads while the first object
    // still counts on holding them.
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    // The file names of the documents whose reads have started, in order.
    QStringList started() const
    {
        QMutexLocker lock(&m_state->mutex);
        QStringList names;
        for (const QString& path : m_state->started)
            names << QFileInfo(path).fileName();
        return names;
    }
    // One permit lets one read pass. Given while none is waiting, it is kept and the next read
    // goes through without stopping, so tests first wait until started() lists the read they mean
    // to release.
    void releaseOne() { m_state->release.release(); }

private:
    struct State {
        QMutex mutex;
        QStringList started;
        QSemaphore release;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

class TestDetailsWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the first test and cleanup() after each one,
    // including each row of a data-driven test.
    void initTestCase();
    void cleanup();
    void showsTheWholeDocument_data();
    void showsTheWholeDocument();
    void followsTheCurrentRow();
    void tellsWhyADocumentCannotBeRead_data();
    void tellsWhyADocumentCannotBeRead();
    void followsALanguageSwitch();
    void listsTheRulesBroken();

private:
    // A window over a tree of the documents, surveyed in language. A folder's
    // own documents come before its sub-folders', which fixes the rows' order.
    bool survey(const QString& language, const DocumentTree& documents);

    // Kept past the test, for cleanup() to let reads end first.
    std::unique_ptr<StartedWindow> m_program;
};

void TestDetailsWindow::initTestCase()
{
    // Nine hours east of UTC all year, so local time differs from UTC.
    qputenv("TZ", "JST-9");
    // POSIX counts offsets west of Greenwich as positive, hence the minus sign for a zone in the
    // east. tzset() makes the C library take in the changed variable before a time is converted.
    tzset();
}

// Runs after a failed test too. A HeldReads local to the test is destroyed by then and has let go
// of its reads, so this wait can end.
void TestDetailsWindow::cleanup()
{
    // No read outlives its test: the next session starts from nothing.
    if (detailsWindow() != nullptr)
        QTRY_VERIFY(!detailsWindow()->reading());
    m_program.reset();
}

bool TestDetailsWindow::survey(const QString& language, const DocumentTree& documents)
{
    // The new session is constructed before the assignment destroys an old one, so the reset in
    // cleanup() is what keeps two sessions from overlapping.
    m_program = std::make_unique<StartedWindow>(documents, WindowOptions().language(language));
    return m_program->started() && m_program->launch();
}

void TestDetailsWindow::showsTheWholeDocument_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
}

void TestDetailsWindow::showsTheWholeDocument()
{
    QFETCH(QString, language);
    // Expected texts are looked up in the same catalogue for both languages, so the checks below
    // are written once, by their source texts.
    const Texts tr(language);
    QVERIFY(tr.loaded());
    QVERIFY(survey(language,
        { { QStringLiteral("nested.psd"), nestedDocument() },
            { QStringLiteral("beside.png"), document(3, 1, 1) } }));
    // The placed file only lies beside the document: it is no row.
    QCOMPARE(resultsView()->model()->rowCount(), 1);
    const QString path = m_program->filePath(QStringLiteral("nested.psd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Set through the open file, after the survey and before the window reads it. ReadWrite leaves
    // the contents alone. 07:08:09 UTC is 16:08:09 nine hours further east, the value expected for
    // "modified".
    QVERIFY(file.setFileTime(
        QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC), QFileDevice::FileModificationTime));
    file.close();
    // The table and the config are recorded here and compared at the very end, after the window
    // has been opened twice.
    const ShownTable table_before = shownTable();
    const QByteArray config_before = m_program->directory().readConfig();

    QVERIFY(detailsWindow() == nullptr);
    QVERIFY(chooseFromContextMenu(0, tr("Details")));
    QVERIFY(detailsWindow() != nullptr);
    QVERIFY(detailsWindow()->isVisible());
    // A window of its own that still has the main window as its parent, which is also why
    // detailsWindow() finds it as a child.
    QVERIFY(detailsWindow()->isWindow());
    QCOMPARE(detailsWindow()->parentWidget(), ::window);
    QVERIFY(!detailsWindow()->isModal());
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(statusText(), QString());
    QCOMPARE(detailsWindow()->windowTitle(), tr("%1 — Details").arg("nested.psd"));
    QCOMPARE(headingText(), QStringLiteral("nested.psd"));

    // The properties.
    const struct {
        const char* name;
        const char* title;
        QString value;
    } properties[] = {
        { "file-name", "File name", QStringLiteral("nested.psd") },
        { "folder", "Folder", QDir::toNativeSeparators(m_program->path()) },
        { "dimensions", "Width × height", tr("%1 × %2 px").arg(64).arg(32) },
        { "color-mode", "Color mode", tr("RGB") },
        { "bit-depth", "Bits per channel", QStringLiteral("8") },
        { "resolution", "Resolution", tr("%1 ppi").arg(QStringLiteral("300.50")) },
        { "color-profile", "Color profile", QStringLiteral("sRGB IEC61966-2.1") },
        { "composite", "Composite image", tr("Yes") },
        { "layers", "Layers and groups", QStringLiteral("12") },
        { "groups", "Groups", QStringLiteral("3") },
        // In the user's time zone.
        { "modified", "Modified", QStringLiteral("2024-05-06 16:08:09") },
    };
    // The titles are source texts and are translated here, while the values were already put
    // together in the language under test.
    for (const auto& property : properties) {
        QCOMPARE(propertyTitle(property.name), tr(property.title));
        QCOMPARE(propertyValue(property.name), property.value);
    }
    // To the byte, in the numbers of the window's language where the system
    // names no locale.
    const QLocale numbers = CellTexts::collationLocale();
    const qint64 size = QFileInfo(path).size();
    // The composite alone takes 64 × 32 × 3 = 6144 bytes, so this holds. Only the exact count in
    // parentheses at the end is compared below, not what stands before it.
    QVERIFY(size > 1024);
    QCOMPARE(propertyTitle("file-size"), tr("File size"));
    QVERIFY2(propertyValue("file-size")
                 .endsWith(QLatin1Char('(') + tr("%1 bytes").arg(numbers.toString(size))
                     + QLatin1Char(')')),
        qPrintable(propertyValue("file-size")));

    QStringList titles { tr("Fonts"), tr("Layer tree"), tr("Linked files"), tr("Problems"),
        tr("Properties") };
    // Sorted after translating, as groupBoxTitles() sorts the shown titles; the Japanese ones need
    // not fall in the order of the English ones.
    titles.sort();
    QCOMPARE(groupBoxTitles(), titles);
    // The causes in the fixture are the hidden group and "Own hidden", the two layers named Copy,
    // and gone.png.
    QCOMPARE(listItems("problems"),
        (QStringList { tr("Hidden layers at any depth"),
            tr("Layers with the same name side by side"), tr("Linked files missing") }));
    QCOMPARE(listItems("fonts"), (QStringList { "Title (Bold)", "Base-Font" }));
    // The stored paths, with the system's separators.
    QCOMPARE(linkRows(),
        (QStringList {
            "beside.png | " + QDir::toNativeSeparators("/nowhere/beside.png") + " | " + tr("Found"),
            "gone.png | " + QDir::toNativeSeparators("/nowhere/gone.png") + " | "
                + tr("Missing") }));

    // The tree: stored order, nested as the groups are, every group open.
    QCOMPARE(layerHeaders(),
        (QStringList { tr("Name"), tr("Kind"), tr("Visible"), tr("Opacity"), tr("Fill opacity"),
            tr("Blend mode"), tr("Clipped"), tr("Layer mask"), tr("Vector mask"), tr("Color label"),
            tr("Layer ID") }));
    const QString yes = tr("Yes");
    const QString no = tr("No");
    const QString none = tr("None");
    const QString full = tr("%1%").arg(100);
    // The opacity and fill opacity cells, both at 100%, with the separators on either side.
    const QString plain = " | " + full + " | " + full + " | ";
    const QString pixel = tr("Pixel");
    const QString normal = tr("Normal");
    const QString pass = tr("Pass Through");
    // Clipped, layer mask and vector mask all No, and no color label. It ends in a separator, so
    // the layer ID can follow directly, or nothing at all as for Deepest.
    const QString unmarked = " | " + no + " | " + no + " | " + no + " | " + none + " | ";
    const QString greyed = " [greyed: " + tr("Hidden by an enclosing group") + "]";
    // Background reads "Background | Pixel | Yes | 100% | 100% | Normal | No | No | No | None | 1"
    // in English. Inside, Deeper and Deepest say Yes under Visible, since that cell gives the
    // layer's own flag, and are greyed for the hidden group around them. Groups show Pass Through,
    // the blend mode the writer gives them by default.
    QCOMPARE(layerRows(),
        (QStringList { "Background | " + pixel + " | " + yes + plain + normal + unmarked + "1",
            "Hidden group | " + tr("Group") + " | " + no + plain + pass + unmarked + "2",
            "  Inside | " + pixel + " | " + yes + plain + "xyzw" + unmarked + "3" + greyed,
            "  Deeper | " + tr("Group") + " | " + yes + plain + pass + unmarked + "4" + greyed,
            "    Deepest | " + pixel + " | " + yes + plain + normal + unmarked + greyed,
            "Shown group | " + tr("Group") + " | " + yes + plain + pass + unmarked + "6",
            "  Title | " + tr("Text") + " | " + yes + plain + normal + " | " + no + " | " + no
                + " | " + no + " | " + tr("Blue") + " | 7",
            "  Copy | " + pixel + " | " + yes + plain + normal + unmarked + "8",
            "  Copy | " + pixel + " | " + yes + plain + normal + unmarked + "9",
            "  Own hidden | " + pixel + " | " + no + plain + normal + unmarked + "10",
            "  Frame | " + tr("Shape") + " | " + yes + plain + normal + " | " + no + " | " + no
                + " | " + yes + " | 9 | 11",
            "Placed | " + tr("Smart object") + " | " + yes + " | " + tr("%1%").arg(50) + " | "
                + tr("%1%").arg(20) + " | " + tr("Multiply") + " | " + yes + " | " + yes + " | "
                + no + " | " + none + " | 12" }));

    // Closed, and opened again with the key: the same document, read again.
    detailsWindow()->close();
    // Closing hides the window without destroying it, so detailsWindow() still finds it.
    QVERIFY(!detailsWindow()->isVisible());
    clickRow(0);
    QVERIFY(pressDetailsKey());
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(propertyValue("file-name"), QStringLiteral("nested.psd"));
    QCOMPARE(listItems("fonts").size(), 2);

    // The Details window changes nothing of the results or the settings.
    QCOMPARE(shownTable().rows, table_before.rows);
    QCOMPARE(shownTable().headers, table_before.headers);
    // Compared byte for byte, so even a setting written back in another form would be noticed.
    QCOMPARE(m_program->directory().readConfig(), config_before);
}

void TestDetailsWindow::followsTheCurrentRow()
{
    PsdSpec plain = document(4, 20, 10, { layer("Only") });
    // Each document lies one folder deeper than the one before, so rows 0, 1 and 2 are a.psd,
    // b.psd and c.psd however the file system lists them.
    QVERIFY(survey(QStringLiteral("en"),
        { { QStringLiteral("1/a.psd"), document(3, 10, 10) },
            { QStringLiteral("1/2/b.psd"), plain },
            { QStringLiteral("1/2/3/c.psd"), document(1, 30, 30) } }));
    // From here on a read of the Details window stops at its start, so each one this test waits to
    // see finished needs a releaseOne() of its own.
    HeldReads reads;

    // The read of a.psd is held: the window says so, and the results still
    // take clicks and keys meanwhile.
    clickRow(0);
    QVERIFY(pressDetailsKey());
    QTRY_COMPARE(reads.started(), QStringList { "a.psd" });
    QCOMPARE(statusText(), QStringLiteral("Reading…"));
    QCOMPARE(headingText(), QStringLiteral("a.psd"));
    // The key goes to the results view while the read of a.psd is blocked. The heading has to
    // follow at once, although b.psd has not been read yet.
    QTest::keyClick(resultsView(), Qt::Key_Down);
    QCOMPARE(resultsView()->currentIndex().row(), 1);
    QCOMPARE(headingText(), QStringLiteral("b.psd"));
    QCOMPARE(statusText(), QStringLiteral("Reading…"));

    // a.psd, finished after the user left it, never shows; b.psd is read next.
    reads.releaseOne();
    QTRY_COMPARE(reads.started(), (QStringList { "a.psd", "b.psd" }));
    QCOMPARE(statusText(), QStringLiteral("Reading…"));
    // The read of b.psd is held at this point, so values of a.psd shown by mistake would still be
    // on the screen.
    QCOMPARE(propertyValue("file-name"), QString());
    reads.releaseOne();
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(statusText(), QString());
    QCOMPARE(propertyValue("file-name"), QStringLiteral("b.psd"));
    QCOMPARE(propertyValue("color-mode"), QStringLiteral("CMYK"));
    QCOMPARE(propertyValue("dimensions"), QStringLiteral("20 × 10 px"));
    // Lists with nothing to tell hold one placeholder entry instead of staying empty.
    QCOMPARE(listItems("problems"), QStringList { "No problems found." });
    QCOMPARE(listItems("fonts"), QStringList { "None" });
    QCOMPARE(linkRows(), QStringList { "None |  | " });
    QCOMPARE(layerRows().size(), 1);

    // A click on a row is followed as well.
    clickRow(2);
    QTRY_COMPARE(reads.started(), (QStringList { "a.psd", "b.psd", "c.psd" }));
    reads.releaseOne();
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(propertyValue("file-name"), QStringLiteral("c.psd"));

    // Closed, it follows nothing; shown again, it reads the current row from
    // the file as it is then.
    detailsWindow()->close();
    QTest::keyClick(resultsView(), Qt::Key_Up);
    QCOMPARE(resultsView()->currentIndex().row(), 1);
    // Row 1 is current again but the window is closed, so no read may begin. The count of four
    // reads further down would come out as five if one had.
    QVERIFY(!detailsWindow()->reading());
    // The file is rewritten while the window is closed. 99 instead of 20 below proves a new read,
    // not values remembered from the first visit to b.psd.
    plain.width = 99;
    QVERIFY(m_program->write({ { QStringLiteral("1/2/b.psd"), plain } }));
    QVERIFY(pressDetailsKey());
    QTRY_COMPARE(reads.started().size(), 4);
    QCOMPARE(reads.started().last(), QStringLiteral("b.psd"));
    reads.releaseOne();
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(propertyValue("dimensions"), QStringLiteral("99 × 10 px"));

    // The menu shows the row it was opened on.
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Details")));
    // Row 0 is not the current one at this point, so the fifth read shows that the menu goes by
    // the row it was opened on.
    QTRY_COMPARE(reads.started().size(), 5);
    reads.releaseOne();
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(propertyValue("file-name"), QStringLiteral("a.psd"));
    // Only one window, whichever way it was opened.
    QCOMPARE(::window->findChildren<DetailsWindow*>().size(), 1);
}

void TestDetailsWindow::tellsWhyADocumentCannotBeRead_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("replaced by another kind of file") << QStringLiteral("replaced");
    QTest::newRow("cut short") << QStringLiteral("cut");
    QTest::newRow("gone") << QStringLiteral("removed");
}

void TestDetailsWindow::tellsWhyADocumentCannotBeRead()
{
    QFETCH(QString, damage);
    // The extra folder level makes good.psd row 0 and bad.psd row 1.
    QVERIFY(survey(QStringLiteral("en"),
        { { QStringLiteral("1/good.psd"), nestedDocument() },
            { QStringLiteral("1/2/bad.psd"), nestedDocument() } }));
    // Damaged after the survey, which listed it whole.
    const QString bad = m_program->filePath(QStringLiteral("1/2/bad.psd"));
    QFile file(bad);
    if (damage == QLatin1String("replaced")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A PSD header takes 26 bytes. The text is longer, so the document has to be refused for
        // what it contains and not for being too short.
        QVERIFY(file.write("a text file where the document was, long enough for a header") > 26);
        file.close();
    } else if (damage == QLatin1String("cut")) {
        // 26 bytes of header and two 4-byte lengths end at 34, so the cut at 40 falls 6 bytes into
        // the image resources.
        QVERIFY(file.resize(40));
    } else {
        QVERIFY(file.remove());
    }
    // The reader is asked directly for its error, so the message expected below follows from the
    // damage and no wording is fixed here for each case.
    const stratavue::psd::ReadResult read = stratavue::psd::readFile(bad.toStdString());
    QVERIFY(!read.ok());

    // The good document is shown first, so that there is something the window could wrongly leave
    // standing when bad.psd fails.
    clickRow(0);
    QVERIFY(pressDetailsKey());
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(propertyValue("file-name"), QStringLiteral("good.psd"));
    clickRow(1);
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(headingText(), QStringLiteral("bad.psd"));
    QCOMPARE(statusText(),
        QStringLiteral("This document cannot be read: %1")
            .arg(QLatin1String(stratavue::unreadableReason(read.error))));
    // Nothing of the document before is left to be taken for this one's.
    QVERIFY(!layerView()->isVisible());
    // Hidden is not enough: the model has to be empty too, or the old layers could reappear with
    // the view.
    QCOMPARE(layerView()->model()->rowCount(), 0);

    clickRow(0);
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(statusText(), QString());
    QVERIFY(layerView()->isVisible());
    // The failure leaves nothing behind that would keep the next document from showing in full.
    QCOMPARE(layerRows().size(), 12);
}

void TestDetailsWindow::followsALanguageSwitch()
{
    const Texts japanese(QStringLiteral("ja"));
    QVERIFY(japanese.loaded());
    QVERIFY(survey(QStringLiteral("ja"), { { QStringLiteral("nested.psd"), nestedDocument() } }));
    QVERIFY(chooseFromContextMenu(0, japanese("Details")));
    QTRY_VERIFY(!detailsWindow()->reading());
    QCOMPARE(detailsWindow()->windowTitle(), japanese("%1 — Details").arg("nested.psd"));
    QCOMPARE(propertyTitle("resolution"), japanese("Resolution"));
    QCOMPARE(layerHeaders().first(), japanese("Name"));
    // Guards the test itself: with equal texts in both languages the checks after the switch would
    // pass without one.
    QVERIFY(japanese("Name") != QStringLiteral("Name"));

    // App Settings: English, "Change language".
    QVERIFY(openTab(1));
    QVERIFY(chooseComboItem(languageList(), 0));
    {
        // Limited to the switch by its own scope; the change must go through without a message
        // box.
        MessageBoxCollector boxes;
        QVERIFY(clickButton(changeLanguageButton()));
        QCOMPARE(boxes.seen().size(), 0);
    }

    // The same document, every text in English.
    QTRY_COMPARE(detailsWindow()->windowTitle(), QStringLiteral("nested.psd — Details"));
    QVERIFY(detailsWindow()->isVisible());
    QCOMPARE(propertyTitle("resolution"), QStringLiteral("Resolution"));
    QCOMPARE(propertyValue("composite"), QStringLiteral("Yes"));
    // Written in alphabetical order, since groupBoxTitles() returns the titles sorted.
    QCOMPARE(groupBoxTitles(),
        (QStringList { "Fonts", "Layer tree", "Linked files", "Problems", "Properties" }));
    QCOMPARE(listItems("problems").first(), QStringLiteral("Hidden layers at any depth"));
    QCOMPARE(linkRows().last(),
        "gone.png | " + QDir::toNativeSeparators("/nowhere/gone.png") + " | Missing");
    QCOMPARE(layerHeaders().first(), QStringLiteral("Name"));
    // A top-level row and a nested one cover the cell texts, and the second also the tool tip of a
    // greyed row.
    QCOMPARE(layerRows().at(1),
        QStringLiteral("Hidden group | Group | No | 100% | 100% | Pass Through | No | No | No | "
                       "None | 2"));
    QCOMPARE(layerRows().at(2),
        QStringLiteral("  Inside | Pixel | Yes | 100% | 100% | xyzw | No | No | No | None | 3 "
                       "[greyed: Hidden by an enclosing group]"));
}

// With a profile chosen, the window lists each rule the document breaks with
// the layers that break it, marks those layers in the tree and leads to one
// when it is clicked; another choice checks the document shown again.
void TestDetailsWindow::listsTheRulesBroken()
{
    // The two layers named Same are not siblings: one lies in Group, the other at the top level.
    // The rule is expected to catch them all the same.
    QVERIFY(survey(QStringLiteral("en"),
        { { QStringLiteral("twins.psd"),
            document(3, 10, 10,
                { group("Group", { layer("Same") }), layer("Same"), layer("Other") }) } }));
    QTemporaryDir profiles;
    const QString house = profiles.filePath(QStringLiteral("house.ini"));
    QFile file(house);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The document is RGB and keeps the first rule, so of the two rules in the profile only
    // "unique" may appear in the list.
    file.write("[Profile]\nid = house\nname = House rules\n\n"
               "[rgb]\nseverity = error\ntest = color-mode\nmodes = RGB\ntext = RGB only.\n\n"
               "[unique]\nseverity = warning\ntest = unique-names\ntext = Names are unique.\n");
    // Closing flushes the buffered text to disk before the profile is loaded from the path.
    file.close();
    QVERIFY(chooseProfileFile(house));

    clickRow(0);
    QVERIFY(pressDetailsKey());
    QTRY_VERIFY(!detailsWindow()->reading());
    QVERIFY(groupBoxTitles().contains(QStringLiteral("Rules broken: House rules")));
    auto* violations = detailsWindow()->findChild<QTreeWidget*>(QStringLiteral("violations"));
    QCOMPARE(violations->topLevelItemCount(), 1);
    const QTreeWidgetItem* unique = violations->topLevelItem(0);
    QCOMPARE(unique->text(0), QStringLiteral("Names are unique."));
    // Severity and the rule's section name from the profile, while the item's own text is the
    // rule's text.
    QCOMPARE(unique->toolTip(0), QStringLiteral("Warning: unique"));
    QCOMPARE(unique->childCount(), 2);
    // A nested layer is named with its group in front, which tells the two equal names apart.
    QCOMPARE(unique->child(0)->text(0), QStringLiteral("Group / Same"));
    QCOMPARE(unique->child(1)->text(0), QStringLiteral("Same"));

    // The layers that break it are marked; the others are not.
    QStringList marked;
    const QAbstractItemModel* layers = layerView()->model();
    // A std::function, because the lambda calls itself through this name; it captures by
    // reference, so both marked and layers have to outlive the calls.
    const std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < layers->rowCount(parent); ++row) {
            const QModelIndex index = layers->index(row, 0, parent);
            // A decoration is what marks a layer here. Group and Other must have none, or they
            // would turn up in the list compared below.
            if (!index.data(Qt::DecorationRole).isNull())
                marked << index.data().toString() + QLatin1String(": ")
                        + index.data(Qt::ToolTipRole).toString();
            collect(index);
        }
    };
    collect(QModelIndex());
    QCOMPARE(marked,
        (QStringList { "Same: Breaks: Names are unique.", "Same: Breaks: Names are unique." }));

    // A click on a layer of the list leads to it in the tree.
    violations->scrollToItem(unique->child(0));
    // The item was scrolled into view just before, as its rectangle is in viewport coordinates and
    // the click has to land inside the viewport.
    QTest::mouseClick(violations->viewport(), Qt::LeftButton, Qt::NoModifier,
        violations->visualItemRect(unique->child(0)).center());
    const QModelIndex current = layerView()->currentIndex();
    QCOMPARE(current.data().toString(), QStringLiteral("Same"));
    // Both layers are called Same, so only the parent shows that the click led to the one inside
    // Group.
    QCOMPARE(current.parent().data().toString(), QStringLiteral("Group"));

    // No profile: the document shown is read again, and no rule listed.
    QVERIFY(chooseFromButtonMenu(
        ::window->statusBar()->findChild<QToolButton*>(QStringLiteral("check-against")),
        { QStringLiteral("Check Against"), QStringLiteral("None") }));
    QTRY_VERIFY(!detailsWindow()->reading());
    // The title of that box also carries the profile's name, so the titles are joined and searched
    // for the fixed part alone.
    QVERIFY(!groupBoxTitles().join(QLatin1Char(',')).contains(QStringLiteral("Rules broken")));
}

QTEST_MAIN(TestDetailsWindow)
#include "test_details_window.moc"
