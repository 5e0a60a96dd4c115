// The window on the screen it opens on. Each run of this suite has a single
// offscreen screen of its own (gui_tests.cmake), and every check measures the
// window and its controls against that screen's available area.

#include "app/instances.h"
#include "app/setup_settings.h"
#include "gui_session.h"
#include "pages/create_apps_settings_tab.h"
#include "psd_writer.h"
#include "widgets/new_widget.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <algorithm>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

// The size the window is meant to open at, where the screen holds it.
const QSize specified_size(1500, 800);
// The smallest window people must be able to work in: a 1920 x 1080 laptop at
// 150 %, as a program sees it.
const QSize smallest_window(1280, 720);

// The screen this run was given, as its configuration file describes it.
QJsonObject configuredScreen()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const qsizetype at = platform.indexOf(QLatin1String("configfile="));
    if (at < 0)
        return {};
    QFile file(platform.mid(at + 11).section(QLatin1Char(':'), 0, 0));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QLatin1String("screens"))
        .toArray()
        .first()
        .toObject();
}

QRect available()
{
    return window->screen()->availableGeometry();
}

QMargins frameMargins()
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
        frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// The largest window the screen holds with its frame.
QSize screenRoom()
{
    return available().marginsRemoved(frameMargins()).size();
}

QRect onScreen(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QTabWidget* tabs()
{
    return NewWidget::tabs_widget_all;
}

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    const QRect at = onScreen(widget);
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), text.left(30))
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

// What keeps a user from reaching or reading the controls shown now: every
// widget of the registry on the current tab and on the results panel lies on
// the screen and in the window, overlaps no other, and is wide enough for its
// whole text. Empty when nothing does. The folder label is let off the size
// checks: a long path shows as much of itself as the panel has room for.
QString problems()
{
    const QWidget* folder_label = folderLabel();
    std::vector<const QWidget*> shown;
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info) {
        if (record.widget_type != QLatin1String("Tab") && record.this_widget->isVisible())
            shown.push_back(record.this_widget);
    }
    if (shown.size() < 10)
        return QStringLiteral("only %1 widgets are shown").arg(shown.size());
    for (const QWidget* widget : shown) {
        const QRect at = onScreen(widget);
        if (!available().contains(at))
            return describe(widget) + QStringLiteral(" is not wholly on the screen");
        if (!window->geometry().contains(at))
            return describe(widget) + QStringLiteral(" is not wholly in the window");
        const bool has_text = qobject_cast<const QLabel*>(widget) != nullptr
            || qobject_cast<const QAbstractButton*>(widget) != nullptr;
        if (widget != folder_label && has_text && widget->width() < widget->sizeHint().width())
            return describe(widget)
                + QStringLiteral(" is narrower than its text, %1").arg(widget->sizeHint().width());
        if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            // A list made afresh with the same items shows how wide they are.
            QComboBox fresh;
            fresh.setFont(list->font());
            for (int item = 0; item < list->count(); ++item)
                fresh.addItem(list->itemText(item));
            if (list->width() < fresh.sizeHint().width())
                return describe(widget)
                    + QStringLiteral(" is narrower than its items, %1")
                          .arg(fresh.sizeHint().width());
        }
        if (widget != folder_label
            && (widget->width() < widget->minimumSizeHint().width()
                || widget->height() < widget->minimumSizeHint().height()))
            return describe(widget) + QStringLiteral(" is smaller than its minimum");
        for (const QWidget* other : shown) {
            if (other != widget && onScreen(other).intersects(at))
                return describe(widget) + QStringLiteral(" overlaps ") + describe(other);
        }
    }
    return {};
}

// Checks both tabs, each as the user opens it, and comes back to the first.
QString problemsOnBothTabs()
{
    for (int tab : { 1, 0 }) {
        if (!openTab(tab))
            return QStringLiteral("tab %1 does not open").arg(tab);
        if (QString found = problems(); !found.isEmpty())
            return QStringLiteral("tab %1: ").arg(tab) + found;
    }
    return {};
}

// Three documents in folder, a path below the tree (empty: the tree itself).
DocumentTree documentsIn(const QString& folder)
{
    const QString at = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    return { { at + QStringLiteral("poster.psd"),
                 document(
                     3, 1200, 800, { layer("Background"), layer("Logo"), layer("テキスト") }) },
        { at + QStringLiteral("sub/print_cmyk.psd"),
            document(4, 1240, 1754, { layer("Background"), layer("Caption", true) }) },
        { at + QStringLiteral("ヒロイン.psd"),
            document(3, 1536, 2048, { layer("背景"), layer("人物"), layer("メモ") }) } };
}

// Switches the interface to the other language as a user does, on the App
// Settings page; true once the window speaks it.
bool switchToTheOtherLanguage()
{
    const QString filters_title = tabs()->tabText(0);
    // The list names English first and Japanese second, in either language.
    const int other = setup_settings->current_language_code == QLatin1String("en") ? 1 : 0;
    return switchLanguage(other).isEmpty()
        && QTest::qWaitFor([&] { return tabs()->tabText(0) != filters_title; });
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void scaleFactor();
    void opening_data();
    void opening();
    void survey_data();
    void survey();
    void longFolderPath();
};

void TestScreenFit::initTestCase()
{
    QVERIFY2(!configuredScreen().isEmpty(), "this suite runs with a screen of its own");
}

// Qt's own high-DPI scaling, fractional factors included: a screen of 144 dpi
// is scaled by 1.5, not rounded to 1 or 2, and the window is laid out on the
// screen's size in device-independent pixels.
void TestScreenFit::scaleFactor()
{
    const QJsonObject screen = configuredScreen();
    const qreal factor = screen.value(QLatin1String("logicalDpi")).toDouble(96)
        / screen.value(QLatin1String("logicalBaseDpi")).toDouble(96);
    const StartedWindow program({}, WindowOptions().styled());
    QVERIFY(program.started());

    QCOMPARE(window->devicePixelRatio(), factor);
    const QSize native(screen.value(QLatin1String("width")).toInt(),
        screen.value(QLatin1String("height")).toInt());
    QCOMPARE(window->screen()->geometry().size(), (QSizeF(native) / factor).toSize());
}

void TestScreenFit::opening_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
}

void TestScreenFit::opening()
{
    QFETCH(QString, language);
    const StartedWindow program({}, WindowOptions().language(language).styled());
    QVERIFY(program.started());

    // Its own size where the screen holds it, else as large as the screen
    // allows, with the whole frame on the screen from its top-left corner.
    QTRY_COMPARE(window->size(), specified_size.boundedTo(screenRoom()));
    QCOMPARE(window->frameGeometry().topLeft(), available().topLeft());
    QVERIFY(available().contains(window->frameGeometry()));
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));

    // It can be made as small as people's screens are, and no smaller: the
    // results view and the spacer row give up no more than that takes.
    const QSize smallest = smallest_window.boundedTo(screenRoom());
    QCOMPARE(window->minimumSize(), smallest);

    // The results view is as wide as its panel, up to its 1000 pixels, and
    // the tab widget has no more than its minimum width while the view is narrower.
    const QTableView* view = resultsView();
    const int panel_width = window->results_menu->geometry().width();
    QCOMPARE(view->width(), std::min(1000, panel_width));
    if (view->width() < 1000)
        QCOMPARE(tabs()->width(), tabs()->minimumSizeHint().width());

    // The spacer row takes the App Settings page's spare height: 500 pixels at
    // the window's own size, less what the status bar below the pages takes
    // of that size.
    QVERIFY(openTab(1));
    QGridLayout* grid = settingsPage()->tab_layout;
    const int pad_row = static_cast<int>(settingsPage()->sett_row_indexes.indexOf("pad_label"));
    const QRect pad = grid->cellRect(pad_row, 0);
    QCOMPARE(pad.bottom(), settingsPage()->height() - 1 - grid->contentsMargins().bottom());
    if (window->size() == specified_size) {
        const int status_bar = window->statusBar()->height();
        QVERIFY2(pad.height() >= 500 - status_bar,
            qPrintable(QStringLiteral("%1, status bar %2").arg(pad.height()).arg(status_bar)));
    }
}

void TestScreenFit::survey_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("smallest");
    QTest::newRow("English, opening size") << QStringLiteral("en") << false;
    QTest::newRow("Japanese, opening size") << QStringLiteral("ja") << false;
    QTest::newRow("English, smallest size") << QStringLiteral("en") << true;
    QTest::newRow("Japanese, smallest size") << QStringLiteral("ja") << true;
}

// A survey, the filter buttons and a switch to the other language leave the
// window where it was, with every control still on the screen.
void TestScreenFit::survey()
{
    QFETCH(QString, language);
    QFETCH(bool, smallest);
    const StartedWindow program(
        documentsIn(QString()), WindowOptions().language(language).styled());
    QVERIFY(program.started());
    if (smallest) {
        const QSize size = smallest_window.boundedTo(screenRoom());
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
    }
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));
    const QRect placed = window->geometry();

    QVERIFY(program.launch());
    QTRY_COMPARE(shownTable().rows.size(), 3);
    QVERIFY(clickButton(resetFiltersButton()));
    QVERIFY(clickButton(applyFilterButton()));
    QTRY_COMPARE(shownTable().rows.size(), 3);
    QCOMPARE(window->geometry(), placed);
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));

    QVERIFY(switchToTheOtherLanguage());
    QTRY_COMPARE(shownTable().rows.size(), 3);
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));
    QCOMPARE(window->geometry(), placed);
}

// A folder path far wider than the panel does not widen the window.
void TestScreenFit::longFolderPath()
{
    QStringList levels;
    for (int level = 0; level < 12; ++level)
        levels << QStringLiteral("a folder name long enough to matter %1").arg(level);
    const QString relative = levels.join(QLatin1Char('/'));
    const StartedWindow program(
        documentsIn(relative), WindowOptions().treeInConfig(false).styled());
    QVERIFY(program.started());
    const QString folder = program.filePath(relative);
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));
    const QRect placed = window->geometry();
    const QLabel* label = folderLabel();
    QVERIFY(label->fontMetrics().horizontalAdvance(folder) > available().width());

    QVERIFY(chooseFolder(folder));
    QCOMPARE(label->text(), QDir::toNativeSeparators(folder));
    QVERIFY(program.launch());
    QTRY_COMPARE(shownTable().rows.size(), 3);
    QTRY_VERIFY2(problemsOnBothTabs().isEmpty(), qPrintable(problemsOnBothTabs()));
    QCOMPARE(window->geometry(), placed);
}

QTEST_MAIN(TestScreenFit)
#include "test_screen_fit.moc"
