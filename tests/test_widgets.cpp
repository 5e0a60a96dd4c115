/*
 * Checks the widget wrappers by what they leave behind: the Qt widget, its place in the grid and
 * the record in the global all_widgets_info. A case fills a WidgetParameters, usually from
 * inGrid(), makes a wrapper and compares these results. The global lists and the class-wide tab
 * widget outlive a case, so init() empties them and sets the translator before a wrapper is made,
 * and cleanup() undoes this. Shown texts are compared with japanese(), recorded texts with the
 * source. The last test stands apart and counts what a TableView asks its model while its titles
 * are painted.
 */
#include "app/mo_catalog.h"
#include "app/translator.h"
#include "gui_session.h"
#include "widgets/new_widget.h"
#include "widgets/new_widgets.h"
#include "widgets/table_view.h"
#include "window/create_tab.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <string>
#include <variant>

namespace {

// A table of empty cells that counts how often it is asked for its cells' flags,
// which is how a view finds whether a cell can be selected.
class FlagCountingTable final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no children, so a valid parent gets 0. At the top level 20000 rows by 4
        // columns make 80000 cells, enough for a question per row to stand out in the count.
        return parent.isValid() ? 0 : 20000;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 4;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        ++asked;
        return QAbstractTableModel::flags(index);
    }

    // Mutable because flags() is const and still has to count. The test sets it back to 0 just
    // before the step it measures.
    mutable int asked = 0;
};

// Reads the text through the Qt base types, so check boxes and push buttons share the
// QAbstractButton branch. Another kind of widget ends the run with qFatal, as an empty answer
// could pass for a widget without text.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* line_edit = qobject_cast<const QLineEdit*>(widget))
        return line_edit->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    qFatal("no text to read from a %s", widget->metaObject()->className());
}

} // namespace

// Every wrapper is made while the Japanese catalogue is the current translator,
// so a shown text that equals its source text was never translated.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textWidgets_data();
    void textWidgets();
    void checkBoxInitialState_data();
    void checkBoxInitialState();
    void pushButtonMinimumWidth_data();
    void pushButtonMinimumWidth();
    void spinBoxes_data();
    void spinBoxes();
    void comboBox();
    void tabs();
    void placement_data();
    void placement();
    void selectedTableTitlesAskNoRows();

private:
    QString japanese(const QString& source) const;
    WidgetParameters inGrid(int row, int column) const
    {
        return WidgetParameters().tabLayout(m_grid).rowNum(row).colNum(column);
    }

    // Loaded once for all cases. The current translator is a pointer to this member, which init()
    // sets and cleanup() takes away again.
    stratavue::mo::Catalog m_japanese;
    // Parent of the grid and, through it, of the widgets placed there. Deleting it deletes them
    // all.
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host, and valid from init() to cleanup().
    QGridLayout* m_grid = nullptr;
};

// A failure here makes Qt Test skip the other tests, so none of them runs against an empty
// catalogue.
void TestWidgets::initTestCase()
{
    std::string error;
    QVERIFY2(loadBuiltCatalog(QStringLiteral("ja"), &m_japanese, &error), error.c_str());
}

// Qt Test calls this before every data row, not just once per function, so a case may count on
// exactly the records it makes itself.
void TestWidgets::init()
{
    all_widgets_info.clear();
    all_tabs_list.clear();
    NewWidget::tabs_widget_all = nullptr;
    m_host = std::make_unique<QWidget>();
    m_grid = new QGridLayout(m_host.get());
    // Has to come before the case makes its wrappers, since they take their shown text from the
    // translator that is current then.
    setCurrentTranslator(&m_japanese);
}

void TestWidgets::cleanup()
{
    setCurrentTranslator(nullptr);
    // Takes the grid and the placed widgets with it. The raw pointers left in m_grid, the records
    // and tabs_widget_all would dangle, so they are cleared next.
    m_host.reset();
    m_grid = nullptr;
    all_widgets_info.clear();
    all_tabs_list.clear();
    NewWidget::tabs_widget_all = nullptr;
}

// Asks the catalogue directly and not the current translator, so the expected text does not depend
// on the setting under test.
QString TestWidgets::japanese(const QString& source) const
{
    return translated(m_japanese, source);
}

void TestWidgets::textWidgets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("has_text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("in_catalogue");
    QTest::addColumn<QString>("type_tag");
    QTest::addColumn<QString>("object_name");

    // A null source stands for a text that is never given: has_text becomes false and the source
    // column an empty string.
    const auto row = [](const char* name, const char* kind, const char* source, bool in_catalogue,
                         const char* type_tag, const char* object_name) {
        QTest::newRow(name) << QString::fromLatin1(kind) << (source != nullptr)
                            << QString::fromLatin1(source) << in_catalogue
                            << QString::fromLatin1(type_tag) << QString::fromLatin1(object_name);
    };
    row("label", "label", "From", true, "QLabel", "");
    row("label without text", "label", nullptr, false, "QLabel", "");
    // With in_catalogue false the test does not insist on a translation that differs from the
    // source. The label must still show some text.
    row("label, text the catalogue lacks", "label", "Not in any catalogue", false, "QLabel", "");
    row("title", "title", "Height", true, "QLabel", "Title");
    // The catalogue's entry for the empty text is its header; it must never show.
    row("title without text", "title", nullptr, false, "QLabel", "Title");
    row("line edit", "line edit", "Width", true, "QLineEdit", "");
    row("line edit without text", "line edit", nullptr, false, "QLineEdit", "");
    row("check box", "check box", "Duotone", true, "QCheckBox", "");
    row("check box without text", "check box", nullptr, false, "QCheckBox", "");
    row("push button", "push button", "Apply Filter", true, "QPushButton", "");
}

void TestWidgets::textWidgets()
{
    QFETCH(QString, kind);
    QFETCH(bool, has_text);
    QFETCH(QString, source);
    QFETCH(bool, in_catalogue);
    QFETCH(QString, type_tag);
    QFETCH(QString, object_name);

    WidgetParameters parameters = inGrid(2, 1);
    // Without text the setter is not called at all, so the wrapper sees a missing value and not an
    // empty string.
    if (has_text)
        parameters.widgetText(source);
    std::unique_ptr<NewWidget> wrapper;
    // Kinds are matched by name, and whatever is left over becomes a push button. A new kind in
    // the data needs its own branch here.
    if (kind == QLatin1String("label"))
        wrapper = std::make_unique<NewLabel>(parameters);
    else if (kind == QLatin1String("title"))
        wrapper = std::make_unique<NewTitle>(parameters);
    else if (kind == QLatin1String("line edit"))
        wrapper = std::make_unique<NewLineEdit>(parameters);
    else if (kind == QLatin1String("check box"))
        wrapper = std::make_unique<NewCheckBox>(parameters);
    else
        wrapper = std::make_unique<NewPushButton>(parameters);

    QWidget* widget = wrapper->this_widget;
    QVERIFY(widget != nullptr);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), type_tag);
    // The wrapper's own tag must agree with the real Qt class checked above. A title is therefore
    // tagged QLabel and differs from a label by its object name.
    QCOMPARE(wrapper->widget_type, type_tag);
    QCOMPARE(widget->objectName(), object_name);
    QVERIFY(m_grid->indexOf(widget) >= 0);

    const QString expected = has_text ? japanese(source) : QString();
    // Guards the comparison that follows: if the catalogue gave "From" back for "From", an
    // untranslated label would pass as well.
    if (in_catalogue)
        QVERIFY2(expected != source, "the catalogue should translate this text");
    QCOMPARE(shownText(widget), expected);
    QCOMPARE(shownText(widget).isEmpty(), !has_text);

    QCOMPARE(all_widgets_info.size(), static_cast<size_t>(1));
    const NewWidget::thiswidgetsinfo& record = all_widgets_info.front();
    QCOMPARE(record.this_widget, widget);
    QCOMPARE(record.widget_type, type_tag);
    // The record keeps the source text, not the Japanese one on screen. A text that was not given
    // is recorded as monostate, which stays distinct from an empty string.
    if (has_text) {
        QVERIFY(std::holds_alternative<QString>(record.widget_text));
        QCOMPARE(std::get<QString>(record.widget_text), source);
    } else {
        QVERIFY(std::holds_alternative<std::monostate>(record.widget_text));
    }
}

void TestWidgets::checkBoxInitialState_data()
{
    // An int and not a bool, because three states are needed: not given, true and false.
    QTest::addColumn<int>("is_checked"); // -1: not given
    QTest::addColumn<bool>("checked");

    // A check box starts checked unless told otherwise.
    QTest::newRow("not given") << -1 << true;
    QTest::newRow("true") << 1 << true;
    QTest::newRow("false") << 0 << false;
}

void TestWidgets::checkBoxInitialState()
{
    QFETCH(int, is_checked);
    QFETCH(bool, checked);

    WidgetParameters parameters = inGrid(0, 0).widgetText("RGB");
    // For -1 the setter is left out, so the wrapper's default decides. 1 and 0 become true and
    // false.
    if (is_checked >= 0)
        parameters.isChecked(is_checked == 1);
    const NewCheckBox box(parameters);
    QCOMPARE(box.widget()->isChecked(), checked);
}

void TestWidgets::pushButtonMinimumWidth_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("short text") << QStringLiteral("To");
    QTest::newRow("no text") << QString();
    QTest::newRow("long text") << QStringLiteral("Reset all filters");
}

void TestWidgets::pushButtonMinimumWidth()
{
    QFETCH(QString, source);

    WidgetParameters parameters = inGrid(0, 0);
    // The empty row stands for a button whose text is not given. It must be 150 pixels wide at
    // least, like the others.
    if (!source.isEmpty())
        parameters.widgetText(source);
    const NewPushButton button(parameters);
    QCOMPARE(button.widget()->minimumWidth(), 150);

    // Laid out in a narrow window, the button still gets its 150 pixels.
    m_host->resize(40, 40);
    m_host->show();
    // The layout gives the button its real width when the window is shown, so the width is read
    // after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QVERIFY(button.widget()->width() >= 150);
}

void TestWidgets::spinBoxes_data()
{
    QTest::addColumn<bool>("pixels");
    QTest::addColumn<int>("spin_box_value"); // -1: not given
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("pixels, no value") << true << -1 << 0 << QStringLiteral("0 px");
    QTest::newRow("pixels, 10000") << true << 10000 << 10000 << QStringLiteral("10000 px");
    // The start value is set while the maximum is still 10000.
    QTest::newRow("pixels, 20000") << true << 20000 << 10000 << QStringLiteral("10000 px");
    // Below the minimum of 0, so the value is raised to 0. It is -5 because -1 already means not
    // given.
    QTest::newRow("pixels, below zero") << true << -5 << 0 << QStringLiteral("0 px");
    // A plain spin box keeps 10000 as its maximum, so 20000 is cut to 10000, and the text has no
    // suffix.
    QTest::newRow("plain, 20000") << false << 20000 << 10000 << QStringLiteral("10000");
    QTest::newRow("plain, 42") << false << 42 << 42 << QStringLiteral("42");
}

void TestWidgets::spinBoxes()
{
    QFETCH(bool, pixels);
    QFETCH(int, spin_box_value);
    QFETCH(int, value);
    QFETCH(QString, text);

    WidgetParameters parameters = inGrid(0, 0);
    if (spin_box_value != -1)
        parameters.spinBoxValue(spin_box_value);
    // Both branches end up as a pointer to NewSpinBox, so the checks below run on either kind
    // through the same widget() call.
    std::unique_ptr<NewSpinBox> wrapper = pixels ? std::make_unique<NewPxSpinBox>(parameters)
                                                 : std::make_unique<NewSpinBox>(parameters);
    QSpinBox* spin = wrapper->widget();

    QCOMPARE(spin->value(), value);
    QCOMPARE(spin->text(), text);
    QCOMPARE(spin->minimum(), 0);
    QCOMPARE(wrapper->widget_type, QStringLiteral("QSpinBox"));
    QCOMPARE(all_widgets_info.size(), static_cast<size_t>(1));
    QCOMPARE(all_widgets_info.front().widget_type, QStringLiteral("QSpinBox"));
    // The start value is a number and is not recorded as text.
    QVERIFY(std::holds_alternative<std::monostate>(all_widgets_info.front().widget_text));

    // The pixel box has its range widened after the start value was set, which is why a start of
    // 20000 shows 10000 although the final maximum is far higher.
    const int maximum = pixels ? 100000000 : 10000;
    QCOMPARE(spin->maximum(), maximum);
    spin->setValue(maximum);
    QCOMPARE(spin->value(), maximum);
    // One above the maximum is pulled back to it, so the limit holds for values set later too.
    spin->setValue(maximum + 1);
    QCOMPARE(spin->value(), maximum);
    if (pixels) {
        QCOMPARE(spin->text(), QStringLiteral("100000000 px"));
        QCOMPARE(spin->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spin->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
}

void TestWidgets::comboBox()
{
    // Two texts the catalogue translates and one it lacks, so a list that mixes both is covered.
    const QStringList sources { QStringLiteral("English"), QStringLiteral("Japanese"),
        QStringLiteral("Not in any catalogue") };
    const NewComboBox combo(inGrid(2, 1).widgetText(sources));
    QComboBox* box = combo.widget();

    QCOMPARE(box->count(), 3);
    // Makes sure these two really have a translation. Otherwise the item texts below would match
    // without any translating.
    QVERIFY(japanese(sources.at(0)) != sources.at(0));
    QVERIFY(japanese(sources.at(1)) != sources.at(1));
    for (int item = 0; item < sources.size(); ++item)
        QCOMPARE(box->itemText(item), japanese(sources.at(item)));
    // The first item is current without being chosen. currentText() then follows the box and gives
    // the translated text, not the source.
    QCOMPARE(combo.currentText(), japanese(sources.at(0)));
    box->setCurrentIndex(1);
    QCOMPARE(combo.currentText(), japanese(sources.at(1)));

    QCOMPARE(all_widgets_info.size(), static_cast<size_t>(1));
    const NewWidget::thiswidgetsinfo& record = all_widgets_info.front();
    QCOMPARE(record.widget_type, QStringLiteral("QComboBox"));
    QCOMPARE(record.this_widget, static_cast<QWidget*>(box));
    QVERIFY(std::holds_alternative<QStringList>(record.widget_text));
    // The whole list is recorded as one entry, in source language and in the given order.
    QCOMPARE(std::get<QStringList>(record.widget_text), sources);
}

void TestWidgets::tabs()
{
    // A child of the host but not put in the grid, so the grid's count stays 0 unless a tab is
    // wrongly placed there.
    auto* tab_widget = new QTabWidget(m_host.get());
    // Makes a page with one label on it. The label's wrapper is gone when the lambda returns, but
    // its widget stays on the page and its record in the list.
    const auto page = [&](const char* label_text) {
        auto* made = new CreateTab;
        // Placed and recorded as it is made, as the pages make their labels.
        const NewLabel label(WidgetParameters()
                                 .tabLayout(made->tab_layout)
                                 .rowNum(0)
                                 .colNum(0)
                                 .widgetText(label_text));
        return made;
    };
    // Passes m_grid as the layout on purpose: the check that the grid is empty later shows that a
    // tab does not use it.
    const auto tab = [&](QTabWidget* tabs, CreateTab* made, const char* title) {
        return std::make_unique<NewTab>(
            WidgetParameters().tabLayout(m_grid).widgetText(title).createTab(made).tabsWidget(
                tabs));
    };

    // The order of these four steps is what the record check relies on: label From, tab Filters,
    // label To, tab App Settings.
    CreateTab* first_page = page("From");
    const std::unique_ptr<NewTab> first = tab(tab_widget, first_page, "Filters");
    CreateTab* second_page = page("To");
    const std::unique_ptr<NewTab> second = tab(tab_widget, second_page, "App Settings");

    QCOMPARE(tab_widget->count(), 2);
    QCOMPARE(tab_widget->indexOf(first_page), 0);
    QCOMPARE(tab_widget->indexOf(second_page), 1);
    QCOMPARE(tab_widget->tabText(0), japanese(QStringLiteral("Filters")));
    QCOMPARE(tab_widget->tabText(1), japanese(QStringLiteral("App Settings")));
    QVERIFY(tab_widget->tabText(0) != QLatin1String("Filters"));
    // The list of tabs holds source titles in the order made, while the tab bar shows the Japanese
    // ones.
    QCOMPARE(
        all_tabs_list, (QStringList { QStringLiteral("Filters"), QStringLiteral("App Settings") }));
    QCOMPARE(NewWidget::tabs_widget_all, tab_widget);
    QCOMPARE(first->this_widget, static_cast<QWidget*>(first_page));
    QCOMPARE(first->widget_type, QStringLiteral("Tab"));
    QCOMPARE(m_grid->count(), 0); // a tab is placed in no grid

    // Each page's own widgets stand before its tab's record.
    const struct {
        const char* type;
        const char* text;
        // Null for the labels, because page() hands back no pointer to them. They are checked by
        // their parent page further down.
        QWidget* widget;
    } expected[] = { { "QLabel", "From", nullptr }, { "Tab", "Filters", first_page },
        { "QLabel", "To", nullptr }, { "Tab", "App Settings", second_page } };
    // Comparing the sizes first keeps the at() calls in the loop within range.
    QCOMPARE(all_widgets_info.size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const NewWidget::thiswidgetsinfo& record = all_widgets_info.at(index);
        QCOMPARE(record.widget_type, QString::fromLatin1(expected[index].type));
        QCOMPARE(std::get<QString>(record.widget_text), QString::fromLatin1(expected[index].text));
        if (expected[index].widget != nullptr)
            QCOMPARE(record.this_widget, expected[index].widget);
    }
    // Records 0 and 2 are the labels. Their parent shows that each went to its own page and not to
    // the host or the other page.
    QCOMPARE(all_widgets_info.at(0).this_widget->parentWidget(), static_cast<QWidget*>(first_page));
    QCOMPARE(
        all_widgets_info.at(2).this_widget->parentWidget(), static_cast<QWidget*>(second_page));

    // The class-wide tab widget follows the tab wrapper made last.
    auto* other_tabs = new QTabWidget(m_host.get());
    // Uses the title Filters a second time. The list then has three entries, so equal titles are
    // not merged.
    const std::unique_ptr<NewTab> third = tab(other_tabs, page("Width"), "Filters");
    QCOMPARE(NewWidget::tabs_widget_all, other_tabs);
    // Each wrapper keeps the tab widget it was given, even after the class-wide pointer has moved
    // on.
    QCOMPARE(first->tabs_widget, tab_widget);
    QCOMPARE(all_tabs_list.size(), 3);
}

void TestWidgets::placement_data()
{
    QTest::addColumn<bool>("table_view");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row_span"); // -1: not given
    QTest::addColumn<int>("col_span"); // -1: not given
    QTest::addColumn<QRect>("cells"); // x column, y row, width columns, height rows

    // Row 2, column 3 becomes QRect(3, 2, 1, 1): x is the column, y the row, and a span that is
    // not given counts as 1.
    QTest::newRow("spans not given") << false << 2 << 3 << -1 << -1 << QRect(3, 2, 1, 1);
    // Giving one span leaves the other at 1, so the widget covers six columns in a single row.
    QTest::newRow("column span only") << false << 0 << 0 << -1 << 6 << QRect(0, 0, 6, 1);
    QTest::newRow("results view, 30 rows by 4 columns at 1,0")
        << true << 1 << 0 << 30 << 4 << QRect(0, 1, 4, 30);
}

void TestWidgets::placement()
{
    QFETCH(bool, table_view);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, row_span);
    QFETCH(int, col_span);
    QFETCH(QRect, cells);

    WidgetParameters parameters = inGrid(row, column).widgetText(QStringLiteral("From"));
    if (row_span != -1)
        parameters.rowSpan(row_span);
    if (col_span != -1)
        parameters.colSpan(col_span);

    // A QPointer turns null when its widget is deleted, so the check after the block can tell
    // whether the widget outlived its wrapper.
    QPointer<QWidget> widget;
    {
        // A wrapper nobody keeps: its widget stays placed and registered.
        std::unique_ptr<NewWidget> wrapper;
        if (table_view)
            wrapper = std::make_unique<NewTableView>(parameters);
        else
            wrapper = std::make_unique<NewLabel>(parameters);
        widget = wrapper->this_widget;
        // The wrapper keeps row and column as optionals, but the spans as plain numbers with the
        // default of 1 already filled in.
        QCOMPARE(wrapper->row_num, std::optional<int>(row));
        QCOMPARE(wrapper->col_num, std::optional<int>(column));
        QCOMPARE(wrapper->row_span, cells.height());
        QCOMPARE(wrapper->col_span, cells.width());
    }
    QVERIFY(!widget.isNull());
    // The wrapper was given the layout and no parent. Being placed in the grid is what makes the
    // widget a child of the host.
    QCOMPARE(widget->parentWidget(), m_host.get());
    const int index = m_grid->indexOf(widget.data());
    QVERIFY(index >= 0);
    int placed_row = -1, placed_column = -1, placed_row_span = -1, placed_col_span = -1;
    // Reads the place back from Qt's own layout, independent of what the wrapper says about
    // itself. For the results view this gives row 1, column 0, 30 rows and 4 columns.
    m_grid->getItemPosition(index, &placed_row, &placed_column, &placed_row_span, &placed_col_span);
    QCOMPARE(QRect(placed_column, placed_row, placed_col_span, placed_row_span), cells);
    QCOMPARE(m_grid->itemAt(index)->alignment(), Qt::Alignment(Qt::AlignJustify));

    QCOMPARE(all_widgets_info.size(), static_cast<size_t>(1));
    QCOMPARE(all_widgets_info.front().this_widget, widget.data());
    if (table_view) {
        QCOMPARE(all_widgets_info.front().widget_type, QStringLiteral("QTableView"));
        // The wrapper leaves the view without a model, even though a text was among its
        // parameters.
        QVERIFY(qobject_cast<QTableView*>(widget.data())->model() == nullptr);
    }
}

// Once a large table is selected, painting its column titles does not ask
// every row of it, also after the view is given a new model.
void TestWidgets::selectedTableTitlesAskNoRows()
{
    TableView view;
    view.resize(600, 400);
    view.show();
    // Titles are painted on a visible window only, so without this wait the count could stay at 0
    // and prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The second round hands the same view a fresh table, and with it a new selection model, so
    // what held for the first must hold again.
    for (int model = 0; model < 2; ++model) {
        FlagCountingTable table;
        view.setModel(&table);
        view.selectAll();
        // Confirms that all 80000 cells are selected, the state in which painting the titles is
        // costly.
        QCOMPARE(view.selectionModel()->selectedIndexes().size(),
            table.rowCount() * table.columnCount());
        // Selecting and listing the cells asks for flags too. Starting again from 0 here leaves
        // just the questions of the repaint.
        table.asked = 0;
        // repaint() paints at once, where update() would wait for the event loop and the count
        // would be read too early.
        view.horizontalHeader()->viewport()->repaint();
        // Qt asks every row of each column drawn, and then some: a handful of
        // questions for the titles themselves are no concern.
        QVERIFY2(table.asked < table.rowCount(), qPrintable(QString::number(table.asked)));
        // The table dies at the end of this round while the view lives on, so the view lets go of
        // it first.
        view.setModel(nullptr);
    }
}

// Starts a full QApplication, which widgets need before the first of them is made.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
