/*
 * Starts the program's main window again and again, and compares what it builds with tables
 * written out here: the layouts, the registry of widgets, the texts in English and Japanese, and
 * the folder chosen by button. Most tests make a ProgramDirectory and then a Session on it, and
 * read the running program through globals such as window and all_widgets_info, so these may be
 * used only while that Session lives. The list from expectedRegistry() drives the registry tests,
 * and its order is a contract: filtersPageMembers() finds widgets by the same positions. The small
 * helpers turn widgets, grid items and registry texts into plain values that can be compared.
 */
#include "app/instances.h"
#include "app/mo_catalog.h"
#include "app/setup_settings.h"
#include "gui_session.h"
#include "pages/create_apps_settings_tab.h"
#include "pages/create_file_filter_tab.h"
#include "widgets/new_widget.h"
#include "widgets/results_grid.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/results_pictures.h"
#include "window/results_view_actions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

// Tells gridOf() which layout of the running window to look in. None is for the tab records, whose
// pages sit in the tab widget and have no cells.
enum class Grid { ResultsPanel, FiltersPage, SettingsPage, None };

// What one registry record must hold, and where its widget must sit.
struct ExpectedRecord {
    // Compared with the type string in the record and, except for tabs, also with the class name
    // of the widget itself.
    const char* type;
    QVariant text; // QString, QStringList, or invalid for no text
    Grid grid;
    QRect cells; // x column, y row, width columns, height rows
    // Whether the widget's object name must be "Title". The test compares both ways, so a widget
    // that is not a title must not carry that name.
    bool title;
};

// Gives a valid QVariant even for "", which is what sets the results view's empty text apart from
// an invalid QVariant, meaning no text at all. registryRecord() treats the two differently.
QVariant text(const char* source)
{
    return QString::fromUtf8(source);
}

// The registry of a freshly built window, in registration order.
std::vector<ExpectedRecord> expectedRegistry()
{
    // An invalid QVariant: the record must then hold std::monostate, not an empty string.
    const QVariant none;
    const auto panel = [](const char* type, QVariant shown, QRect cells) {
        return ExpectedRecord { type, std::move(shown), Grid::ResultsPanel, cells, false };
    };
    const auto filters = [](const char* type, QVariant shown, QRect cells, bool title = false) {
        return ExpectedRecord { type, std::move(shown), Grid::FiltersPage, cells, title };
    };
    const auto settings = [](const char* type, QVariant shown, QRect cells, bool title = false) {
        return ExpectedRecord { type, std::move(shown), Grid::SettingsPage, cells, title };
    };
    // Takes the row first, as QGridLayout::addWidget does, and turns it into a QRect, where the
    // column comes first. The results view's cell(1, 0, 30, 4) becomes QRect(0, 1, 4, 30): column
    // 0, row 1, 4 columns wide, 30 rows high.
    const auto cell = [](int row, int column, int row_span = 1, int col_span = 1) {
        return QRect(column, row, col_span, row_span);
    };
    // A line's position here is the record's index in all_widgets_info. The panel takes 0 to 3,
    // the filters page 4 to 32 and its tab 33, the settings page 34 to 39 and its tab 40, 41
    // records in all. Adding or moving a line shifts the ones after it, and the numbers in
    // filtersPageMembers() must then follow. Note that Height lists both labels before both spin
    // boxes, while Width alternates them.
    return {
        panel("QLabel", text("Choose your Folder"), cell(0, 0)),
        panel("QPushButton", text("Select Folder"), cell(0, 1)),
        panel("QPushButton", text("Launch"), cell(0, 2)),
        panel("QTableView", text(""), cell(1, 0, 30, 4)),

        filters("QLabel", text("File Name Contains"), cell(0, 0, 1, 6), true),
        filters("QLabel", text("Select files containing the string"), cell(1, 0, 1, 3)),
        filters("QLineEdit", none, cell(1, 3, 1, 3)),
        filters("QLabel", text("Color Profile"), cell(3, 0, 1, 6), true),
        filters("QCheckBox", text("RGB"), cell(4, 0)),
        filters("QCheckBox", text("CMYK"), cell(4, 1)),
        filters("QCheckBox", text("Bitmap"), cell(4, 2)),
        filters("QCheckBox", text("Grayscale"), cell(4, 3)),
        filters("QCheckBox", text("Multi Channel"), cell(4, 4)),
        filters("QCheckBox", text("Duotone"), cell(4, 5)),
        filters("QLabel", text("Height"), cell(6, 0, 1, 6), true),
        filters("QLabel", text("From"), cell(7, 0)),
        filters("QLabel", text("To"), cell(7, 3)),
        filters("QSpinBox", none, cell(7, 1)),
        filters("QSpinBox", none, cell(7, 4)),
        filters("QLabel", text("Width"), cell(8, 0, 1, 6), true),
        filters("QLabel", text("From"), cell(9, 0)),
        filters("QSpinBox", none, cell(9, 1)),
        filters("QLabel", text("To"), cell(9, 3)),
        filters("QSpinBox", none, cell(9, 4)),
        filters("QLabel", text("Layer settings"), cell(11, 0, 1, 6), true),
        filters("QLabel", text("Select files with the following layer name"), cell(12, 0, 1, 3)),
        filters("QLineEdit", none, cell(12, 3, 1, 3)),
        filters("QLabel", text("Show only files with hidden layers"), cell(13, 0, 1, 3)),
        filters("QCheckBox", none, cell(13, 4)),
        filters("QLabel", text("Show all layer names"), cell(15, 0, 1, 3)),
        filters("QCheckBox", none, cell(15, 4)),
        filters("QPushButton", text("Apply Filter"), cell(16, 0, 1, 2)),
        filters("QPushButton", text("Reset all filters"), cell(16, 4, 1, 2)),
        ExpectedRecord { "Tab", text("Filters"), Grid::None, QRect(), false },

        settings("QLabel", text("Change the language"), cell(1, 0, 1, 4), true),
        settings("QComboBox", QStringList { QStringLiteral("English"), QStringLiteral("Japanese") },
            cell(2, 1)),
        settings("QPushButton", text("Change language"), cell(2, 2)),
        settings("QLabel", text("About Stratavue"), cell(3, 1, 1, 2), true),
        settings("QLabel", text(about_text), cell(4, 0, 1, 3)),
        settings("QLabel", none, cell(5, 0), true),
        ExpectedRecord { "Tab", text("App Settings"), Grid::None, QRect(), false },
    };
}

// Reads the layouts from the live window, so a Session must be running. For Grid::None it returns
// null, which callers must not pass on to cellsOf().
QGridLayout* gridOf(Grid grid)
{
    switch (grid) {
    case Grid::ResultsPanel:
        return window->results_menu;
    case Grid::FiltersPage:
        return filterPage()->tab_layout;
    case Grid::SettingsPage:
        return settingsPage()->tab_layout;
    case Grid::None:
        break;
    }
    return nullptr;
}

// Where the widget sits, in the same form as ExpectedRecord::cells. The grid must not be null.
QRect cellsOf(QGridLayout* grid, QWidget* widget)
{
    const int index = grid->indexOf(widget);
    // A widget outside the grid gives an empty rectangle. Expected cells span at least one row and
    // one column, so they can never match it by accident.
    if (index < 0)
        return QRect();
    int row = -1, column = -1, row_span = -1, col_span = -1;
    grid->getItemPosition(index, &row, &column, &row_span, &col_span);
    return QRect(column, row, col_span, row_span);
}

// The texts a widget shows: one for a label, field or button, the items of a list.
QStringList shownTexts(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return { label->text() };
    if (const auto* line_edit = qobject_cast<const QLineEdit*>(widget))
        return { line_edit->text() };
    // QAbstractButton is the common base of QPushButton and QCheckBox, so this one branch serves
    // both.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return { button->text() };
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStringList items;
        for (int item = 0; item < combo->count(); ++item)
            items.append(combo->itemText(item));
        return items;
    }
    // A spin box or a table view shows no text of this kind and gives an empty list, not a list
    // with one empty string. Callers that want a single text use value(0), which is then a null
    // string.
    return {};
}

// The registry's side of the comparison with shownTexts(). A record without text gives an empty
// list, while an empty QString gives a list with one empty item.
QStringList sourceTexts(const WidgetText& text)
{
    if (const QString* single = std::get_if<QString>(&text))
        return { *single };
    if (const QStringList* items = std::get_if<QStringList>(&text))
        return *items;
    return {};
}

} // namespace

// The tests share nothing but the Japanese catalog; each starts the program for itself. For a slot
// with a partner ending in _data, Qt Test runs the slot once for each row the partner adds.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void windowFrame();
    void onlyTheWindowOpens_data();
    void onlyTheWindowOpens();
    void resultsPanel_data();
    void resultsPanel();
    void resultsViewBeforeAnyDisplay();
    void registryRecord_data();
    void registryRecord();
    void registryAsWhole();
    void pageGrids();
    void filtersPageMembers();
    void visibleTexts_data();
    void visibleTexts();
    void folderChoice_data();
    void folderChoice();

private:
    // What the window should show for an English source text in the given language, "en" or "ja".
    QString translated(const QString& language, const QString& source) const;

    // Loaded once in initTestCase() and only read after that.
    stratavue::mo::Catalog m_japanese;
};

void TestMainWindow::initTestCase()
{
    std::string error;
    // A failure here makes Qt Test skip the other tests, so they can rely on the catalog being
    // loaded.
    QVERIFY2(loadBuiltCatalog(QStringLiteral("ja"), &m_japanese, &error), error.c_str());
}

QString TestMainWindow::translated(const QString& language, const QString& source) const
{
    // The leading :: is needed because this member hides the free function of the same name. Any
    // language but "ja" gets the source text back unchanged.
    return language == QLatin1String("ja") ? ::translated(m_japanese, source) : source;
}

void TestMainWindow::windowFrame()
{
    const ProgramDirectory directory;
    // Declared after the directory, so it is destroyed first and the program never outlives the
    // directory it runs on. The other tests keep the same order.
    const Session session(directory);

    QCOMPARE(window->windowTitle(), QStringLiteral("Stratavue"));

    auto* central = qobject_cast<QGridLayout*>(window->centralWidget()->layout());
    QVERIFY(central != nullptr);
    // The window's own grid holds two things side by side: the results panel, which is itself a
    // layout, and the tab widget. That is why the left item is asked for its layout() and the
    // right one for its widget().
    QCOMPARE(central->count(), 2);
    QCOMPARE(central->rowCount(), 1);
    QCOMPARE(central->columnCount(), 2);
    QLayoutItem* left = central->itemAtPosition(0, 0);
    QLayoutItem* right = central->itemAtPosition(0, 1);
    QVERIFY(left != nullptr);
    QVERIFY(right != nullptr);
    QCOMPARE(left->layout(), static_cast<QLayout*>(window->results_menu));
    auto* tabs = qobject_cast<QTabWidget*>(right->widget());
    QVERIFY(tabs != nullptr);
    // An empty alignment lets an item fill its cell; any flag set here would shrink it to its size
    // hint in that direction.
    QCOMPARE(left->alignment(), Qt::Alignment());
    QCOMPARE(right->alignment(), Qt::Alignment());
    for (int column = 0; column < 2; ++column)
        QCOMPARE(central->columnStretch(column), 0);
    QCOMPARE(central->rowStretch(0), 0);

    // One tab widget, known to the registry and to both tab wrappers.
    QCOMPARE(NewWidget::tabs_widget_all, tabs);
    QCOMPARE(window->file_tab->tabs_widget, tabs);
    QCOMPARE(window->app_settings_tab->tabs_widget, tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Filters"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("App Settings"));
    QCOMPARE(tabs->widget(0), window->file_tab->create_tab);
    QCOMPARE(tabs->widget(1), window->app_settings_tab->create_tab);
    QVERIFY(qobject_cast<CreateFileFilterTab*>(tabs->widget(0)) != nullptr);
    QVERIFY(qobject_cast<CreateAppsSettingsTab*>(tabs->widget(1)) != nullptr);
    // The pages belong to the tab widget alone. indexOf() gives -1 for a widget the layout does
    // not hold.
    QCOMPARE(central->indexOf(tabs->widget(0)), -1);
    QCOMPARE(central->indexOf(tabs->widget(1)), -1);
}

namespace {

// Every window shown while it lives, by its class.
class ShownWindows final : public QObject {
public:
    // A filter on the application object sees the events of the objects in its thread, so windows
    // need not be known beforehand.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isWindow() is asked at the moment of showing, so a widget without a parent is noted even
        // if it is put into a layout straight afterwards.
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow())
            shown << QLatin1String(widget->metaObject()->className());
        // Lets the event go on to its receiver; returning true would swallow it and keep widgets
        // from being shown properly.
        return false;
    }
};

} // namespace

// Start-up shows the main window and nothing before it: a view shown before
// it is placed would open as a window of its own, whichever of the list and
// the grid view.ini keeps.
void TestMainWindow::onlyTheWindowOpens_data()
{
    // The bytes to put into view.ini. Empty means that no such file is written, and the list is
    // then expected.
    QTest::addColumn<QByteArray>("view");
    QTest::newRow("list") << QByteArray();
    QTest::newRow("grid") << QByteArray("[Results]\nview = grid\n");
}

void TestMainWindow::onlyTheWindowOpens()
{
    QFETCH(QByteArray, view);
    const ProgramDirectory directory;
    // The file must be complete before the program starts. It is closed, and so flushed, when it
    // goes out of scope at the end of this block, ahead of the Session below.
    if (!view.isEmpty()) {
        QFile file(QDir(directory.path()).filePath(QStringLiteral("view.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(view) == view.size());
    }
    // Set up before the Session, so that windows shown while the program is still being built are
    // caught too.
    ShownWindows windows;
    Session session(directory);
    QVERIFY(session.showStyled());
    // Makes sure the row really got the view it asks for; otherwise the grid row could pass while
    // testing the list.
    QCOMPARE(window->results_menu->results_actions->pictures()->gridShown(), !view.isEmpty());
    // Compares the whole list, so an extra window fails, and so does a main window that is shown
    // twice.
    QCOMPARE(windows.shown, QStringList { QStringLiteral("MainWindow") });
}

void TestMainWindow::resultsPanel_data()
{
    // The name of a member of the results panel, looked up in the map in resultsPanel().
    QTest::addColumn<QString>("member");
    QTest::addColumn<QRect>("cells");
    QTest::addColumn<QString>("shown");

    QTest::newRow("folder label") << QStringLiteral("choose_folder_ui") << QRect(0, 0, 1, 1)
                                  << QStringLiteral("Choose your Folder");
    QTest::newRow("Select Folder")
        << QStringLiteral("openfolder_ui") << QRect(1, 0, 1, 1) << QStringLiteral("Select Folder");
    QTest::newRow("Launch") << QStringLiteral("launchapp_ui") << QRect(2, 0, 1, 1)
                            << QStringLiteral("Launch");
    // The view spans 30 rows and 4 columns from row 1. Its text is a null string because
    // shownTexts() finds none for a table view.
    QTest::newRow("results view") << QStringLiteral("results_field") << QRect(0, 1, 4, 30)
                                  << QString();
}

void TestMainWindow::resultsPanel()
{
    QFETCH(QString, member);
    QFETCH(QRect, cells);
    QFETCH(QString, shown);

    // The settings file names a folder; the label still asks for one.
    const ProgramDirectory directory(
        ProgramDirectory::defaultConfig(QStringLiteral("en"), QStringLiteral("/srv")));
    const Session session(directory);
    CreateResultsMenu* panel = window->results_menu;
    const std::map<QString, NewWidget*> members { { QStringLiteral("choose_folder_ui"),
                                                      panel->choose_folder_ui.get() },
        { QStringLiteral("openfolder_ui"), panel->openfolder_ui.get() },
        { QStringLiteral("launchapp_ui"), panel->launchapp_ui.get() },
        { QStringLiteral("results_field"), panel->results_field.get() } };
    // at() throws for a name missing from the map, so a new row in the data needs an entry there
    // as well.
    QWidget* widget = members.at(member)->this_widget;

    QCOMPARE(cellsOf(panel, widget), cells);
    QCOMPARE(panel->itemAt(panel->indexOf(widget))->alignment(), Qt::Alignment(Qt::AlignJustify));
    QCOMPARE(shownTexts(widget).value(0), shown);
    // Applies to Select Folder and Launch; for the label and the view the cast gives null and the
    // check is passed over.
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->minimumWidth(), 150);

    // The panel as a whole: these four widgets, the view alone below row 0,
    // and in its cells the grid of pictures that may show in its place.
    QCOMPARE(panel->count(), 5);
    QWidget* grid = panel->results_actions->pictures()->grid();
    // The very cells of the results view: the two share one place in the layout, so the one shown
    // takes the place of the other.
    QCOMPARE(cellsOf(panel, grid), QRect(0, 1, 4, 30));
    QCOMPARE(panel->itemAt(panel->indexOf(grid))->alignment(), Qt::Alignment(Qt::AlignJustify));
    // Row 0 and the 30 rows the view spans make 31. The fourth column likewise exists only through
    // the view's span, as the top row fills just three.
    QCOMPARE(panel->rowCount(), 31);
    QCOMPARE(panel->columnCount(), 4);
    // Column 0, with the folder label, is the only one to stretch, so it takes the spare width
    // while the buttons keep theirs.
    QCOMPARE(panel->columnStretch(0), 3);
    for (int column = 1; column < 4; ++column)
        QCOMPARE(panel->columnStretch(column), 0);
    for (int row = 0; row < 31; ++row)
        QCOMPARE(panel->rowStretch(row), 0);
}

void TestMainWindow::resultsViewBeforeAnyDisplay()
{
    const ProgramDirectory directory;
    const Session session(directory);
    QTableView* view = resultsView();

    // A new window has no model at all, not an empty one, so code using the view before the first
    // display must allow for null.
    QVERIFY(view->model() == nullptr);
    QCOMPARE(view->horizontalHeader()->count(), 0);
    // It asks for 1000 pixels; how many it gets depends on the screen
    // (test_screen_fit).
    QCOMPARE(view->sizeHint().width(), 1000);
    QVERIFY(view->minimumWidth() <= 1000);
}

void TestMainWindow::registryRecord_data()
{
    QTest::addColumn<int>("index");
    const std::vector<ExpectedRecord> expected = expectedRegistry();
    for (size_t index = 0; index < expected.size(); ++index) {
        const QVariant& shown = expected[index].text;
        // Lists are joined with a slash; other texts lose their line breaks and are cut to 40
        // characters to keep the row name on one line.
        const QString name = shown.typeId() == QMetaType::QStringList
            ? shown.toStringList().join(QLatin1Char('/'))
            : shown.toString().simplified().left(40);
        // The index at the front keeps the names apart where type and text repeat: the two "From"
        // labels become "15 QLabel From" and "20 QLabel From".
        QTest::addRow("%zu %s %s", index, expected[index].type, qPrintable(name))
            << static_cast<int>(index);
    }
}

void TestMainWindow::registryRecord()
{
    QFETCH(int, index);
    const ExpectedRecord expected = expectedRegistry().at(static_cast<size_t>(index));

    const ProgramDirectory directory;
    const Session session(directory);
    // Checked before at(), so that a registry that is too short fails this row cleanly instead of
    // throwing.
    QVERIFY(static_cast<size_t>(index) < all_widgets_info.size());
    const NewWidget::thiswidgetsinfo& record = all_widgets_info.at(static_cast<size_t>(index));
    QVERIFY(record.this_widget != nullptr);

    QCOMPARE(record.widget_type, QString::fromLatin1(expected.type));
    // The order of these branches matters. An invalid QVariant also converts to an empty string,
    // so it has to be ruled out before the test for an empty text, which is meant for the results
    // view.
    if (expected.text.typeId() == QMetaType::QStringList) {
        QVERIFY(std::holds_alternative<QStringList>(record.widget_text));
        QCOMPARE(std::get<QStringList>(record.widget_text), expected.text.toStringList());
    } else if (!expected.text.isValid()) {
        QVERIFY2(std::holds_alternative<std::monostate>(record.widget_text),
            "the record should hold no text");
    } else if (expected.text.toString().isEmpty()) {
        // The results view: an empty text, however it is held.
        QVERIFY(!std::holds_alternative<QStringList>(record.widget_text));
        // value(0) gives an empty string for an empty list too, so both std::monostate and an
        // empty QString pass.
        QVERIFY(sourceTexts(record.widget_text).value(0).isEmpty());
    } else {
        QVERIFY(std::holds_alternative<QString>(record.widget_text));
        QCOMPARE(std::get<QString>(record.widget_text), expected.text.toString());
    }

    // Has to return before the grid checks, since gridOf() gives null for these records.
    if (expected.grid == Grid::None) {
        // A tab's record holds its page.
        const QWidget* page = expected.text.toString() == QLatin1String("Filters")
            ? window->file_tab->create_tab
            : window->app_settings_tab->create_tab;
        QCOMPARE(record.this_widget, page);
        return;
    }
    // The type in the record is only a string, so the widget's real class is checked against the
    // table separately.
    QCOMPARE(QString::fromLatin1(record.this_widget->metaObject()->className()),
        QString::fromLatin1(expected.type));
    QGridLayout* grid = gridOf(expected.grid);
    QCOMPARE(cellsOf(grid, record.this_widget), expected.cells);
    QCOMPARE(grid->itemAt(grid->indexOf(record.this_widget))->alignment(),
        Qt::Alignment(Qt::AlignJustify));
    QCOMPARE(record.this_widget->objectName() == QLatin1String("Title"), expected.title);
}

void TestMainWindow::registryAsWhole()
{
    const ProgramDirectory directory;
    // Held in an optional so that the test can end this run and start another within one function.
    std::optional<Session> session(std::in_place, directory);
    const size_t records = expectedRegistry().size();
    QCOMPARE(all_widgets_info.size(), records);
    QCOMPARE(
        all_tabs_list, (QStringList { QStringLiteral("Filters"), QStringLiteral("App Settings") }));
    // Each record names a widget of its own.
    std::set<const QWidget*> widgets;
    // A set drops repeated pointers, so its size equals the number of records only if no widget
    // was registered twice.
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info)
        widgets.insert(record.this_widget);
    QCOMPARE(widgets.size(), records);

    // A second start begins with an empty registry again.
    session.reset();
    // Were the registry not emptied between runs, it would now hold 82 records instead of 41.
    session.emplace(directory);
    QCOMPARE(all_widgets_info.size(), records);
    QCOMPARE(all_tabs_list.size(), 2);

    // The About text: seven lines, the program's name second, the contact last.
    const QStringList about = QString::fromUtf8(about_text).split(QLatin1Char('\n'));
    // split() keeps empty parts, so the blank lines at 0, 4 and 5 count towards the seven.
    QCOMPARE(about.size(), 7);
    QCOMPARE(about.at(0), QString());
    QCOMPARE(about.at(1), QStringLiteral("Stratavue"));
    QVERIFY(!about.at(2).isEmpty() && !about.at(3).isEmpty());
    QCOMPARE(about.at(4), QString());
    QCOMPARE(about.at(5), QString());
    QCOMPARE(about.at(6), QStringLiteral("Contact me for bug reports / feature requests"));
}

void TestMainWindow::pageGrids()
{
    const ProgramDirectory directory;
    const Session session(directory);

    // The spacer row's minimum is fitted to the screen (test_screen_fit).
    const int fitted = -1;
    // The vectors by row have one entry for each row, and the length of minimum_heights is also
    // the expected row count: 17 for the filters page, 6 for the settings page. On the filters
    // page the empty rows 2, 5 and 10 stretch, while row 14 is empty but keeps its height.
    const struct {
        QGridLayout* grid;
        std::vector<int> minimum_heights; // by row
        std::vector<int> stretches; // by row
        std::vector<int> empty_rows;
        int widgets;
    } pages[] = {
        { filterPage()->tab_layout,
            { 5, 10, 20, 5, 10, 20, 5, 10, 5, 10, 20, 5, 10, 10, 5, 10, 50 },
            { 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { 2, 5, 10, 14 }, 29 },
        { settingsPage()->tab_layout, { 0, 0, 0, 0, 0, fitted }, { 0, 0, 0, 0, 0, 1 }, { 0 }, 6 },
    };
    for (const auto& page : pages) {
        QGridLayout* grid = page.grid;
        QCOMPARE(grid->spacing(), 10);
        QCOMPARE(grid->contentsMargins(), QMargins(10, 10, 10, 10));
        QCOMPARE(grid->count(), page.widgets);
        QCOMPARE(grid->rowCount(), static_cast<int>(page.minimum_heights.size()));
        for (size_t row = 0; row < page.minimum_heights.size(); ++row) {
            const int minimum = grid->rowMinimumHeight(static_cast<int>(row));
            // The marker -1 cannot be a real minimum height. It stands in row 5 of the settings
            // page, where any height from 1 to 500 is accepted.
            if (page.minimum_heights[row] == fitted)
                QVERIFY2(minimum > 0 && minimum <= 500, qPrintable(QString::number(minimum)));
            else
                QCOMPARE(minimum, page.minimum_heights[row]);
            QCOMPARE(grid->rowStretch(static_cast<int>(row)), page.stretches[row]);
        }
        for (int row : page.empty_rows) {
            // itemAtPosition() also finds items that merely span the cell, so a widget reaching
            // into a spacer row from above would fail here.
            for (int column = 0; column < grid->columnCount(); ++column)
                QVERIFY2(
                    grid->itemAtPosition(row, column) == nullptr, qPrintable(QString::number(row)));
        }
    }
    // Both counts come from the widest title on each page: the language title spans 4 columns, the
    // filter titles 6.
    QCOMPARE(settingsPage()->tab_layout->columnCount(), 4);
    QCOMPARE(filterPage()->tab_layout->columnCount(), 6);
}

void TestMainWindow::filtersPageMembers()
{
    const ProgramDirectory directory;
    const Session session(directory);
    const CreateFileFilterTab* page = filterPage();
    // The index is the position in expectedRegistry(), counted from 0.
    const auto registered = [](size_t index) { return all_widgets_info.at(index).this_widget; };

    // The members are the widgets at these places of the registry.
    QCOMPARE(page->file_name_filter_ui->this_widget, registered(6));
    QCOMPARE(page->color_profile_widgets_ui.size(), static_cast<size_t>(6));
    // The six boxes are registered one after another at 8 to 13, in the order of
    // color_profile_text below.
    for (size_t box = 0; box < 6; ++box)
        QCOMPARE(page->color_profile_widgets_ui[box]->this_widget, registered(8 + box));
    QCOMPARE(page->color_profile_text,
        (QStringList { QStringLiteral("RGB"), QStringLiteral("CMYK"), QStringLiteral("Bitmap"),
            QStringLiteral("Grayscale"), QStringLiteral("Multi Channel"),
            QStringLiteral("Duotone") }));
    // Height has its spin boxes next to each other at 17 and 18. Width has a label between them,
    // hence 21 and 23.
    QCOMPARE(page->min_height_resolution_ui->this_widget, registered(17));
    QCOMPARE(page->max_height_resolution_ui->this_widget, registered(18));
    QCOMPARE(page->min_width_resolution_ui->this_widget, registered(21));
    QCOMPARE(page->max_width_resolution_ui->this_widget, registered(23));
    const std::vector<QSpinBox*> spin_boxes { page->min_height_resolution_ui->widget(),
        page->max_height_resolution_ui->widget(), page->min_width_resolution_ui->widget(),
        page->max_width_resolution_ui->widget() };
    // The order is part of the check: smallest and largest height, then smallest and largest
    // width.
    QCOMPARE(page->height_width_info, spin_boxes);
    QCOMPARE(page->layer_name_field_ui->this_widget, registered(26));
    QCOMPARE(page->hidden_layers_ui->this_widget, registered(28));
    QCOMPARE(page->layer_names_shown_ui->this_widget, registered(30));
    QCOMPARE(page->apply_filter->this_widget, registered(31));
    QCOMPARE(page->remove_filter->this_widget, registered(32));
    QCOMPARE(settingsPage()->apply_lang_ui->this_widget, registered(36));

    // How the controls start.
    for (const auto& box : page->color_profile_widgets_ui)
        QVERIFY(box->widget()->isChecked());
    QVERIFY(!page->hidden_layers_ui->widget()->isChecked());
    QVERIFY(page->layer_names_shown_ui->widget()->isChecked());
    QCOMPARE(page->min_height_resolution_ui->widget()->value(), 0);
    // The starting value, which is far below the largest value the box accepts, 100000000.
    QCOMPARE(page->max_height_resolution_ui->widget()->value(), 10000);
    QCOMPARE(page->min_width_resolution_ui->widget()->value(), 0);
    QCOMPARE(page->max_width_resolution_ui->widget()->value(), 10000);
    for (QSpinBox* spin : spin_boxes) {
        QCOMPARE(spin->maximum(), 100000000);
        QCOMPARE(spin->suffix(), QStringLiteral(" px"));
    }
}

void TestMainWindow::visibleTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
}

void TestMainWindow::visibleTexts()
{
    QFETCH(QString, language);
    const bool japanese = language == QLatin1String("ja");

    const ProgramDirectory directory(ProgramDirectory::defaultConfig(language));
    const Session session(directory);

    QCOMPARE(window->windowTitle(), translated(language, QStringLiteral("Stratavue")));
    QTabWidget* tabs = NewWidget::tabs_widget_all;
    QCOMPARE(tabs->count(), all_tabs_list.size());
    for (int index = 0; index < all_tabs_list.size(); ++index) {
        QCOMPARE(tabs->tabText(index), translated(language, all_tabs_list.at(index)));
        // A translation equal to its source would pass the comparison above, so in Japanese the
        // two must also differ.
        if (japanese)
            QVERIFY(tabs->tabText(index) != all_tabs_list.at(index));
    }

    // Every registered widget shows its source texts in the language in force.
    std::set<QString> sources { QStringLiteral("Stratavue") };
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info) {
        // The tab titles were compared above, and the results view shows no text of its own.
        if (record.widget_type == QLatin1String("Tab")
            || record.widget_type == QLatin1String("QTableView"))
            continue;
        const QStringList source = sourceTexts(record.widget_text);
        const QStringList shown = shownTexts(record.this_widget);
        // Has to come before the check for an empty source: shownTexts() gives an empty list for a
        // spin box, while that check expects one empty text.
        if (record.widget_type == QLatin1String("QSpinBox")) {
            QVERIFY(source.isEmpty());
            continue;
        }
        // Line edits, the check boxes without a caption and the last label of the settings page
        // must show exactly one text, an empty one.
        if (source.isEmpty()) {
            QCOMPARE(shown, QStringList { QString() });
            continue;
        }
        // Must hold before the loop, which uses one index for both lists.
        QCOMPARE(shown.size(), source.size());
        for (qsizetype item = 0; item < source.size(); ++item) {
            sources.insert(source.at(item));
            QCOMPARE(shown.at(item), translated(language, source.at(item)));
            if (japanese)
                QVERIFY2(shown.at(item) != source.at(item), qPrintable(source.at(item)));
        }
    }
    // In English each source is its own translation, so the search below would find nothing wrong.
    if (!japanese)
        return;

    // No English is left anywhere in the window: a shown text may hold a
    // source text only where that text's own translation holds it too.
    for (const QString& tab : all_tabs_list)
        sources.insert(tab);
    QStringList shown_anywhere { window->windowTitle() };
    for (int index = 0; index < tabs->count(); ++index)
        shown_anywhere.append(tabs->tabText(index));
    // Goes through all descendants of the window, so it also reaches labels, buttons and lists
    // that were never registered.
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
            || qobject_cast<const QComboBox*>(widget))
            shown_anywhere.append(shownTexts(widget));
    }
    for (const QString& shown : shown_anywhere) {
        for (const QString& source : sources) {
            // An empty source is contained in every text and a single character turns up by
            // chance, so both are passed over.
            if (source.size() < 2 || !shown.contains(source))
                continue;
            // Suppose "RGB" turns up in a longer Japanese text: that is accepted if the
            // translation of "RGB" itself contains "RGB", and reported as leftover English if not.
            QVERIFY2(translated(language, source).contains(source),
                qPrintable(QStringLiteral("English \"%1\" shown in \"%2\"").arg(source, shown)));
        }
    }
}

void TestMainWindow::folderChoice_data()
{
    QTest::addColumn<QString>("language");
    // One entry for each click on Select Folder, in order.
    QTest::addColumn<QStringList>("answers"); // "a", "b": folders; "": cancel
    QTest::addColumn<QString>("folder"); // "a", "b" or empty

    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString en = QStringLiteral("en");
    QTest::newRow("chosen") << en << QStringList { a } << a;
    QTest::newRow("cancelled") << en << QStringList { QString() } << QString();
    // Cancelling does not keep the earlier choice: it leaves no folder at all.
    QTest::newRow("chosen, then cancelled") << en << QStringList { a, QString() } << QString();
    QTest::newRow("chosen twice") << en << QStringList { a, b } << b;
    QTest::newRow("Japanese, chosen") << QStringLiteral("ja") << QStringList { b } << b;
    QTest::newRow("Japanese, chosen, then cancelled")
        << QStringLiteral("ja") << QStringList { b, QString() } << QString();
}

void TestMainWindow::folderChoice()
{
    QFETCH(QString, language);
    QFETCH(QStringList, answers);
    QFETCH(QString, folder);

    // The space and the percent sign have to come through the settings file and a restart
    // unchanged; folder "b" below has both as well.
    const QString start_folder = QStringLiteral("/srv/start %");
    const QByteArray config = ProgramDirectory::defaultConfig(language, start_folder);
    // The callback holds config by reference. config is declared first and so outlives program,
    // including the restart at the end.
    StartedWindow program({}, WindowOptions().config([&config](const QString&) { return config; }));
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    // As the program keeps a chosen folder: with the system's own separator.
    const std::map<QString, QString> folders {
        { QStringLiteral("a"),
            QDir::toNativeSeparators(program.filePath(QStringLiteral("my pictures"))) },
        { QStringLiteral("b"),
            QDir::toNativeSeparators(program.filePath(QStringLiteral("100% b"))) }
    };
    for (const auto& [name, path] : folders)
        QVERIFY(QDir().mkpath(path));
    const QString prompt = translated(language, QStringLiteral("Choose your Folder"));

    // Taken before the first click and compared after the last.
    const quint64 written = fileIdentity(directory.configPath());
    // The label and the button belong to this run of the window, so they are not used after
    // program.restart().
    QLabel* label = folderLabel();
    QPushButton* select = selectFolderButton();
    // The prompt is shown although the settings already name a folder; the path appears in the
    // label only after a choice.
    QCOMPARE(label->text(), prompt);
    QCOMPARE(setup_settings->current_folder, start_folder);

    for (const QString& answer : answers) {
        const QString chosen = answer.isEmpty() ? QString() : folders.at(answer);
        // The answer must be ready before the click, because mouseClick() returns only once the
        // click has been handled, and the checks follow at once.
        const auto dialog_answer = answerNextFolderDialog(chosen);
        QTest::mouseClick(select, Qt::LeftButton);
        // For "chosen, then cancelled", the first round expects the path of "a" here and in the
        // label; the second expects an empty folder and the prompt again.
        QCOMPARE(setup_settings->current_folder, chosen);
        QCOMPARE(label->text(), chosen.isEmpty() ? prompt : chosen);
    }
    const QString expected = folder.isEmpty() ? QString() : folders.at(folder);
    // The loop derives its expectations from the answers; this compares the end state with the
    // row's own folder column.
    QCOMPARE(setup_settings->current_folder, expected);
    QCOMPARE(label->text(), expected.isEmpty() ? prompt : expected);

    // The choice lasts for this run only: the file is untouched and the next
    // start scans the folder it names.
    QCOMPARE(directory.readConfig(), config);
    QCOMPARE(fileIdentity(directory.configPath()), written);
    QVERIFY(program.restart());
    // The folder from the settings file is back, whatever was chosen before the restart.
    QCOMPARE(setup_settings->current_folder, start_folder);
}

// Defines main(), which creates the QApplication the widgets need and runs the test slots in the
// order they are declared.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
