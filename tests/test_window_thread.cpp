// The window's thread never makes a file call on the documents' tree, which
// may lie on a share where each call takes seconds: the walk, the Details
// window's read, the tooltip's picture, Open and Show in Folder, the folder
// dialog's start and the checks against a profile all leave it to workers.

#include "analysis/analyze_image.h"
#include "analysis/problem_finder.h"
#include "app/instances.h"
#include "file_call_guard.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "window/details_window.h"
#include "window/main_window.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

DetailsWindow* detailsWindow()
{
    return ::window->findChild<DetailsWindow*>();
}

bool problemsFound()
{
    const ProblemFinder& finder = analyze_image->problems();
    return finder.rows() > 0 && finder.known() == finder.rows();
}

} // namespace

class TestWindowThread : public QObject {
    Q_OBJECT

private slots:
    void leavesTheTreeToWorkers();
};

void TestWindowThread::leavesTheTreeToWorkers()
{
    if (!WindowThreadFileCalls::supported())
        QSKIP("file calls are caught on Linux only");
    const StartedWindow program({ { QStringLiteral("a.psd"), document(3, 8, 8, { layer("One") }) },
        { QStringLiteral("sub/b.psd"), document(4, 8, 8, { layer("Two", true) }) } });
    QVERIFY(program.started());
    QVERIFY(chooseFolder(program.path()));
    const WindowThreadFileCalls calls(program.path());
    RecordedOpens opens;
    MessageBoxCollector boxes;

    QVERIFY(program.launch());
    QCOMPARE(resultsView()->model()->rowCount(), 2);
    QTRY_VERIFY(problemsFound());

    // The tooltip's picture.
    QTableView* view = resultsView();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    QHelpEvent hover(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());

    // The Details window's read.
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Details")));
    QVERIFY(detailsWindow() != nullptr);
    QTRY_VERIFY(!detailsWindow()->reading());

    // Open and Show in Folder, which ask first whether the document is there.
    QVERIFY(chooseFromContextMenu(0, QStringLiteral("Open")));
    QVERIFY(chooseFromContextMenu(1, QStringLiteral("Show in Folder")));
    QTRY_COMPARE(opens.urls.size() + opens.programs.size(), 2);

    // Checks against a profile that comes with the program.
    QVERIFY(chooseFromButtonMenu(
        ::window->statusBar()->findChild<QToolButton*>(QStringLiteral("check-against")),
        { QStringLiteral("Check Against"), QStringLiteral("Live2D Cubism: PSD for import") }));
    QTRY_VERIFY(problemsFound());
    QTRY_VERIFY(!detailsWindow()->reading());

    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(calls.caught(), QStringList());
    // The calls are caught where they are made: the workers made theirs.
    QVERIFY(calls.elsewhere() > 0);
}

QTEST_MAIN(TestWindowThread)
#include "test_window_thread.moc"
