// The window and the Details window on a real X screen that a real window
// manager manages (with_window_manager.sh gives each run an Xvfb screen of
// its own, with openbox): every frame, title bar included, lies on the area the
// window manager leaves to windows, as the X server and the window manager
// tell it, not only as Qt believes it.

#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "widgets/elided_label.h"
#include "window/details_window.h"
#include "window/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

// The size the window is made at, and the Details window's.
const QSize made_size(1500, 800);
const QSize details_size(1100, 760);

// What the X server answers, freed with free() as xcb asks.
template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> XReply<Reply> owned(Reply* reply)
{
    return XReply<Reply>(reply, &std::free);
}

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(connection(),
        xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property of 32-bit values (CARDINAL, WINDOW, ATOM); empty when it is not set.
std::vector<std::uint32_t> values(xcb_window_t window, const char* property)
{
    const auto reply = owned(xcb_get_property_reply(connection(),
        xcb_get_property(connection(), 0, window, atom(property), XCB_ATOM_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// The area the window manager leaves to windows on the current desktop.
QRect workArea()
{
    const std::vector<std::uint32_t> area = values(root(), "_NET_WORKAREA");
    const std::vector<std::uint32_t> desktop = values(root(), "_NET_CURRENT_DESKTOP");
    const std::size_t at = 4 * (desktop.empty() ? 0 : desktop[0]);
    if (area.size() < at + 4)
        return {};
    return QRect(static_cast<int>(area[at]), static_cast<int>(area[at + 1]),
        static_cast<int>(area[at + 2]), static_cast<int>(area[at + 3]));
}

// A top-level window as the X server has it.
struct OnScreen {
    QMargins extents; // _NET_FRAME_EXTENTS, as the window manager set them
    bool has_extents = false;
    QRect client; // the window's own area, on the root window
    QRect frame; // the window manager's frame around it, border included

    // Framed by the window manager, with a frame its extents describe.
    bool framed() const { return has_extents && frame == client.marginsAdded(extents); }
};

OnScreen onScreen(const QWidget* window)
{
    OnScreen seen;
    const auto client = static_cast<xcb_window_t>(window->winId());
    const std::vector<std::uint32_t> extents = values(client, "_NET_FRAME_EXTENTS");
    if (extents.size() == 4) {
        // Left, right, top, bottom.
        seen.extents = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
            static_cast<int>(extents[1]), static_cast<int>(extents[3]));
        seen.has_extents = true;
    }
    const auto origin = owned(xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), client, root(), 0, 0), nullptr));
    const auto size = owned(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), client), nullptr));
    if (!origin || !size)
        return seen;
    seen.client = QRect(origin->dst_x, origin->dst_y, size->width, size->height);

    // The frame is the window's ancestor that is a child of the root window.
    xcb_window_t frame = client;
    for (;;) {
        const auto tree = owned(
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), frame), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    const auto outer = owned(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), frame), nullptr));
    if (outer) {
        seen.frame = QRect(outer->x, outer->y, outer->width + 2 * outer->border_width,
            outer->height + 2 * outer->border_width);
    }
    return seen;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

QString describe(const QMargins& margins)
{
    return QStringLiteral("left %1, top %2, right %3, bottom %4")
        .arg(margins.left())
        .arg(margins.top())
        .arg(margins.right())
        .arg(margins.bottom());
}

QString describe(const OnScreen& seen)
{
    return QStringLiteral("frame extents %1, window %2, frame %3, work area %4")
        .arg(seen.has_extents ? describe(seen.extents) : QStringLiteral("not set"),
            describe(seen.client), describe(seen.frame), describe(workArea()));
}

// Empty when the window manager has framed window and the whole frame lies on
// the work area, with the window as large as made where that fits and else
// as large as the work area allows; otherwise what is wrong. Qt's own idea of
// the frame must agree.
QString frameProblem(const QWidget* window, const QSize& made)
{
    const OnScreen seen = onScreen(window);
    const QString figures = QStringLiteral(" (%1)").arg(describe(seen));
    if (!seen.framed())
        return QStringLiteral("not framed as its extents say") + figures;
    if (!workArea().contains(seen.frame))
        return QStringLiteral("the frame is not wholly on the work area") + figures;
    const QSize expected = made.boundedTo(workArea().marginsRemoved(seen.extents).size());
    if (seen.client.size() != expected)
        return QStringLiteral("the window is not %1x%2")
                   .arg(expected.width())
                   .arg(expected.height())
            + figures;
    if (window->frameGeometry() != seen.frame || window->geometry() != seen.client)
        return QStringLiteral("Qt sees the window at %1 in a frame at %2")
                   .arg(describe(window->geometry()), describe(window->frameGeometry()))
            + figures;
    return {};
}

// Sends the window manager a request about window, as pagers and taskbars do.
void askWindowManager(xcb_window_t window, const char* type, std::uint32_t first = 0)
{
    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atom(type);
    request.data.data32[0] = first;
    xcb_send_event(connection(), 0, root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&request));
    xcb_flush(connection());
}

// Waits until the window manager has handled every request this process sent
// it so far. It handles them in order, and answers a request for the frame
// extents of a window of the test's own, never mapped, by setting them on it.
bool windowManagerCaughtUp()
{
    xcb_connection_t* x = connection();
    const xcb_window_t probe = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    askWindowManager(probe, "_NET_REQUEST_FRAME_EXTENTS");
    const bool answered
        = QTest::qWaitFor([&] { return values(probe, "_NET_FRAME_EXTENTS").size() == 4; });
    xcb_destroy_window(x, probe);
    xcb_flush(x);
    return answered;
}

// Gives window the keyboard as the user's click on it does: the window manager
// is asked on the user's behalf. A program's own request may be refused, as
// stealing the keyboard from the window the user works in.
void chooseWindow(const QWidget* window)
{
    askWindowManager(static_cast<xcb_window_t>(window->winId()), "_NET_ACTIVE_WINDOW", 2);
}

// The window that has the keyboard, as the X server has it.
xcb_window_t keyboardFocus()
{
    const auto reply = owned(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

bool hasKeyboard(const QWidget* window)
{
    return window->isActiveWindow()
        && keyboardFocus() == static_cast<xcb_window_t>(window->winId());
}

DetailsWindow* shownDetails()
{
    return ::window->findChild<DetailsWindow*>();
}

// Folders whose path is far wider than the Details window.
QString deepFolder()
{
    QStringList levels;
    for (int level = 0; level < 4; ++level)
        levels << QStringLiteral("フォルダー名が長いフォルダー long folder name %1").arg(level);
    return levels.join(QLatin1Char('/'));
}

DocumentTree documents()
{
    // A folder's own documents come before its sub-folders', which fixes the
    // rows' order.
    return { { QStringLiteral("poster.psd"), document(3, 1200, 800, { layer("Background") }) },
        { QStringLiteral("sub/print_cmyk.psd"),
            document(4, 1240, 1754, { layer("Background"), layer("Caption", true) }) },
        { QStringLiteral("sub/") + deepFolder() + QStringLiteral("/ヒロイン.psd"),
            document(3, 1536, 2048, { layer("背景"), layer("人物") }) } };
}

// The other language of the list, which names English first and Japanese second.
int otherLanguage()
{
    return setup_settings->current_language_code == QLatin1String("en") ? 1 : 0;
}

} // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow_data();
    void mainWindow();
    void detailsWindow_data();
    void detailsWindow();
};

void TestWindowFrame::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const std::vector<std::uint32_t> manager = values(root(), "_NET_SUPPORTING_WM_CHECK");
    QVERIFY2(!manager.empty(), "a window manager runs on the screen");
    const std::vector<std::uint32_t> supported = values(root(), "_NET_SUPPORTED");
    for (const char* name : { "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_WORKAREA" })
        QVERIFY2(
            std::find(supported.begin(), supported.end(), atom(name)) != supported.end(), name);
    QVERIFY(!workArea().isEmpty());
    // Qt places windows on the same area as the window manager.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), workArea());
    qInfo("screen %s, work area %s",
        qPrintable(describe(QGuiApplication::primaryScreen()->geometry())),
        qPrintable(describe(workArea())));
}

void TestWindowFrame::mainWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
}

// Opened, after a survey and after a switch to the other language, the whole
// frame is on the screen.
void TestWindowFrame::mainWindow()
{
    QFETCH(QString, language);
    const StartedWindow program(documents(), WindowOptions().language(language).styled());
    QVERIFY(program.started());
    QTRY_VERIFY2(
        frameProblem(::window, made_size).isEmpty(), qPrintable(frameProblem(::window, made_size)));
    qInfo("opened: %s", qPrintable(describe(onScreen(::window))));

    QVERIFY(program.launch());
    QTRY_COMPARE(resultsView()->model()->rowCount(), 3);
    QTRY_VERIFY2(
        frameProblem(::window, made_size).isEmpty(), qPrintable(frameProblem(::window, made_size)));

    QVERIFY(switchLanguage(otherLanguage()).isEmpty());
    QTRY_COMPARE(resultsView()->model()->rowCount(), 3);
    QTRY_VERIFY2(
        frameProblem(::window, made_size).isEmpty(), qPrintable(frameProblem(::window, made_size)));
    qInfo("after a survey and a language switch: %s", qPrintable(describe(onScreen(::window))));
}

void TestWindowFrame::detailsWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("copy"); // the entry of a value's menu
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Copy");
    QTest::newRow("Japanese") << QStringLiteral("ja") << QStringLiteral("コピー");
}

// The Details window on the screen, with the keyboard when it is asked for and
// only then, its long values elided, and a window to assistive technology.
void TestWindowFrame::detailsWindow()
{
    QFETCH(QString, language);
    QFETCH(QString, copy);
    const StartedWindow program(documents(), WindowOptions().language(language).styled());
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QTRY_COMPARE(resultsView()->model()->rowCount(), 3);
    QTRY_VERIFY(hasKeyboard(::window));

    // Opened from the rows' menu, it takes the keyboard: Escape closes it at once.
    QVERIFY(chooseFromContextMenu(0, translate("Details")));
    DetailsWindow* details = shownDetails();
    QVERIFY(details != nullptr);
    QTRY_VERIFY2(frameProblem(details, details_size).isEmpty(),
        qPrintable(frameProblem(details, details_size)));
    qInfo("details: %s", qPrintable(describe(onScreen(details))));
    QTRY_VERIFY(hasKeyboard(details));
    // Inside it, the keyboard is in the layer tree once the document is read.
    const auto* layers = details->findChild<QWidget*>(QStringLiteral("layers"));
    QTRY_VERIFY(!details->reading());
    QTRY_COMPARE(QApplication::focusWidget(), layers);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!details->isVisible());
    QTRY_VERIFY(hasKeyboard(::window));

    // Ctrl+I in the results opens it the same way, on the screen again.
    resultsView()->setFocus();
    clickRow(1);
    QTest::keyClick(resultsView(), Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(hasKeyboard(details));
    QTRY_VERIFY2(frameProblem(details, details_size).isEmpty(),
        qPrintable(frameProblem(details, details_size)));
    QTRY_VERIFY(!details->reading());
    QCOMPARE(details->findChild<QLabel*>(QStringLiteral("file-name"))->text(),
        QStringLiteral("print_cmyk.psd"));

    // Back in the results, the user moves to the next row: the window follows
    // it and leaves the keyboard where it is.
    chooseWindow(::window);
    QTRY_VERIFY(hasKeyboard(::window));
    QTest::keyClick(resultsView(), Qt::Key_Down);
    QTRY_VERIFY(!details->reading());
    const auto* name = details->findChild<QLabel*>(QStringLiteral("file-name"));
    QTRY_COMPARE(name->text(), QStringLiteral("ヒロイン.psd"));
    QVERIFY(windowManagerCaughtUp());
    QVERIFY(hasKeyboard(::window));

    // The folder's path is elided, whole in its tooltip and on the clipboard.
    auto* folder = details->findChild<ElidedLabel*>(QStringLiteral("folder"));
    QVERIFY(folder != nullptr);
    const QString path
        = QDir::toNativeSeparators(program.filePath(QStringLiteral("sub/") + deepFolder()));
    QCOMPARE(folder->text(), path);
    QCOMPARE(folder->toolTip(), path);
    const QString shown = folder->shownText();
    QVERIFY2(shown.contains(QStringLiteral("…")) && shown.size() < path.size(), qPrintable(shown));
    QVERIFY(folder->fontMetrics().horizontalAdvance(shown) <= folder->contentsRect().width());
    QGuiApplication::clipboard()->clear();
    QVERIFY(chooseFromMenu(folder, folder->rect().center(), copy));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), path);

    // To assistive technology it is a window named by its title.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(details);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), details->windowTitle());
    QVERIFY(details->windowTitle().startsWith(QStringLiteral("ヒロイン.psd")));

    // A language switch relabels it where it is, still on the screen.
    QVERIFY(switchLanguage(otherLanguage()).isEmpty());
    QTRY_VERIFY2(frameProblem(details, details_size).isEmpty(),
        qPrintable(frameProblem(details, details_size)));
    QTRY_VERIFY2(
        frameProblem(::window, made_size).isEmpty(), qPrintable(frameProblem(::window, made_size)));
}

QTEST_MAIN(TestWindowFrame)
#include "test_window_frame.moc"
