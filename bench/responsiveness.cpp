#include "responsiveness.h"

#include "analysis/analyze_image.h"
#include "analysis/problem_finder.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/startup.h"
#include "bench_error.h"
#include "pages/create_apps_settings_tab.h"
#include "pages/create_file_filter_tab.h"
#include "widgets/new_widget.h"
#include "widgets/picture_cache.h"
#include "widgets/results_grid.h"
#include "widgets/row_sizer.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/results_pictures.h"
#include "window/results_view_actions.h"
#include "window_pinger.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace bench {

namespace {

using Clock = WindowPinger::Clock;

QTableView& view()
{
    return *::window->results_menu->results_field->widget();
}

// The cast is unchecked: the file tab's create_tab has to be a CreateFileFilterTab.
CreateFileFilterTab& filtersPage()
{
    return static_cast<CreateFileFilterTab&>(*::window->file_tab->create_tab);
}

// Lets the event loop run for a while.
void idle(std::chrono::milliseconds time)
{
    // processEvents returns as soon as nothing is pending, so this loop spins until the deadline
    // instead of sleeping.
    const QDeadlineTimer deadline(time);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Until the rows are all sized and the view has painted them.
void waitForRows()
{
    // A bound, so that sizing that never ends fails the probe rather than hanging it.
    const QDeadlineTimer deadline(std::chrono::minutes(15));
    while (::window->results_menu->results_field->row_sizer->sizing()) {
        if (deadline.hasExpired())
            throw BenchError("ping probe: the rows were never all sized");
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // One more pass for the paint events that the last sizing step left in the queue.
    QApplication::processEvents();
}

// Until the problems of every listed document are found beside the window.
void waitForProblems()
{
    const QDeadlineTimer deadline(std::chrono::minutes(15));
    const ProblemFinder& finder = analyze_image->problems();
    while (finder.known() < finder.rows()) {
        if (deadline.hasExpired())
            throw BenchError("ping probe: the problems were never all found");
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The status bar's button of the problem found most often, or none.
QToolButton* mostFoundProblem()
{
    QToolButton* most = nullptr;
    std::size_t count = 0;
    for (const stratavue::psd::Problem problem : stratavue::psd::allProblems()) {
        const std::size_t found = analyze_image->problems().count(problem);
        if (found > count) {
            count = found;
            most = ::window->statusBar()->findChild<QToolButton*>(
                QLatin1String("problem-") + QLatin1String(stratavue::psd::problemId(problem)));
        }
    }
    return most;
}

// A click on a column header, as the mouse gives it: the header takes the
// press (a table view then selects the column) and the release.
void clickHeader(int section)
{
    QHeaderView* header = view().horizontalHeader();
    // The middle of the section, away from its edges, where a press would start a resize. The
    // position is in viewport coordinates and takes horizontal scrolling into account.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
        header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    // The buttons argument is the state after the event, so it holds the left button for the press
    // and none for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
}

void pressKeys(QKeySequence::StandardKey key)
{
    // Takes the first key combination of the platform's main binding for the action.
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(&view(), &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(&view(), &release);
}

ResultsPictures& pictures()
{
    return *::window->results_menu->results_actions->pictures();
}

// Until every picture wanted is read; a failed read counts as read.
void waitForPictures()
{
    const QDeadlineTimer deadline(std::chrono::minutes(5));
    while (pictures().cache()->busy()) {
        if (deadline.hasExpired())
            throw BenchError("ping probe: the pictures were never all read");
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
}

// Drags the scroll bar from top to bottom as a user does, a step each frame
// or so, the event loop turning in between; then waits for the pictures of
// the last place.
void scrollThrough(QAbstractScrollArea& area)
{
    constexpr int kSteps = 60;
    QScrollBar* bar = area.verticalScrollBar();
    for (int step = 1; step <= kSteps; ++step) {
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * step / kSteps));
        idle(std::chrono::milliseconds(20));
    }
    waitForPictures();
}

int shownRows()
{
    const QAbstractItemModel* model = view().model();
    return model != nullptr ? model->rowCount() : 0;
}

// Takes the first combo box registered in all_widgets_info, so the language list has to be
// registered before any other combo box.
QComboBox* languageList()
{
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info) {
        if (record.widget_type == QLatin1String("QComboBox"))
            return static_cast<QComboBox*>(record.this_widget);
    }
    throw BenchError("ping probe: the window has no language list");
}

// Answers the save dialog of an export with path as soon as it shows.
void answerSaveDialog(const QString& path)
{
    // The export runs a modal dialog and does not return until it closes, so the answer has to
    // come from a timer started beforehand, which fires inside the dialog's own event loop.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // fileNameEdit is the object name of the name field in Qt's own file dialog.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        // Queued, so the dialog closes only after this callback has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        poll->deleteLater();
    });
    poll->start(20);
}

} // namespace

std::vector<ActionWait> probeResponsiveness(QApplication& app, const ProgramFolder& program,
    const std::string& root, const std::string& work, bool accessibility)
{
    startup::prepare(program.path());
    setup_settings->current_folder = QFile::decodeName(QByteArray::fromStdString(root));
    startup::buildInterface();
    ::window->show();
    startup::applyStyleSheet(app);
    filtersPage().layer_names_shown_ui->widget()->setChecked(true);
    idle(std::chrono::milliseconds(1500));
    if (QAccessible::isActive() != accessibility) {
        startup::finish();
        throw BenchError(std::string("ping probe: accessibility is ")
            + (QAccessible::isActive() ? "on" : "off") + ", not as asked");
    }

    std::vector<std::pair<std::string, std::pair<Clock::time_point, Clock::time_point>>> actions;
    std::vector<ActionWait> waits;
    std::vector<WindowPinger::Ping> pings;
    QString copied_text;
    int all = 0;
    int selected = 0;
    int launched = 0;
    int after_switch = 0;
    bool export_written = false;
    {
        WindowPinger pinger(static_cast<std::uint32_t>(::window->winId()));
        idle(std::chrono::milliseconds(300));
        if (pinger.answered() == 0)
            throw BenchError("ping probe: the window answers no ping (window "
                + std::to_string(::window->winId()) + ", " + std::to_string(pinger.pings().size())
                + " pings sent)");
        // settle: lets a ping sent at the end come back before the next
        // action; an action whose work goes on into the next has none.
        auto act = [&](const char* name, const std::function<void()>& action, bool settle = true) {
            const Clock::time_point start = Clock::now();
            action();
            waitForRows();
            actions.push_back({ name, { start, Clock::now() } });
            if (settle)
                idle(std::chrono::milliseconds(300));
        };
        auto click = [](NewPushButton& button) { button.widget()->click(); };
        CreateFileFilterTab& page = filtersPage();

        // The problems are found beside the window from the moment the rows show.
        act(
            "Launch, tall rows", [&] { click(*::window->results_menu->launchapp_ui); }, false);
        launched = shownRows();
        if (launched == 0)
            throw BenchError("ping probe: Launch showed no rows");
        act("Problems found beside the window", [] { waitForProblems(); });
        if (QToolButton* problem = mostFoundProblem()) {
            act("Show the rows with a problem", [problem] { problem->click(); });
            act("Show every row again", [problem] { problem->click(); });
        }
        act("Apply Filter, compact rows", [&] {
            page.layer_names_shown_ui->widget()->setChecked(false);
            click(*page.apply_filter);
        });
        act("Apply Filter, tall rows", [&] {
            page.layer_names_shown_ui->widget()->setChecked(true);
            click(*page.apply_filter);
        });
        act("Reset all filters", [&] { click(*page.remove_filter); });
        all = shownRows();
        act("Sort by file name", [] { clickHeader(0); });
        // The rows shown again are sorted as the header says.
        act("Reset all filters, sorted", [&] { click(*page.remove_filter); });
        act("Sort by file name, descending", [] { clickHeader(0); });
        act("Back to walk order", [] { clickHeader(0); });
        act("Show the Preview column", [] {
            ::window->results_menu->results_actions->setOptionalColumnShown(
                stratavue::OptionalColumn::Preview, true);
        });
        act("Scroll the table with pictures", [] {
            const QAbstractItemModel* model = view().model();
            view().scrollTo(model->index(0, model->columnCount() - 1));
            scrollThrough(view());
        });
        act("Switch to the grid", [] {
            pictures().showGrid(true);
            // Until the last item has its place: the items are laid out a
            // batch at a time.
            ResultsGrid& grid = *pictures().grid();
            const QDeadlineTimer deadline(std::chrono::minutes(5));
            while (
                !grid.visualRect(grid.model()->index(grid.model()->rowCount() - 1, 0)).isValid()) {
                if (deadline.hasExpired())
                    throw BenchError("ping probe: the grid was never laid out");
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            waitForPictures();
        });
        act("Scroll the grid", [] { scrollThrough(*pictures().grid()); });
        act("Back to the list", [] { pictures().showGrid(false); });
        act("Select All", [] { pressKeys(QKeySequence::SelectAll); });
        selected = static_cast<int>(::window->results_menu->results_actions->selectedRows().size());
        act("Copy", [] { pressKeys(QKeySequence::Copy); });
        // Counted once the pinger has stopped: it takes a while on a million rows.
        copied_text = QApplication::clipboard()->text();
        const QString exported = QFile::decodeName(QByteArray::fromStdString(work + "/rows.csv"));
        act("Export", [&] {
            answerSaveDialog(exported);
            ::window->results_menu->results_actions->exportShownRows();
        });
        export_written = QFile::exists(exported);
        QComboBox* languages = languageList();
        const auto& settings_page
            = static_cast<CreateAppsSettingsTab&>(*::window->app_settings_tab->create_tab);
        act("Language switch", [&] {
            languages->setCurrentIndex(1);
            click(*settings_page.apply_lang_ui);
        });
        after_switch = shownRows();
        pings = pinger.pings();
        pinger.printStalls();
        // Only now: unlinking a large file holds the event loop, and a ping it
        // delays would count against the action running then.
        QFile::remove(exported);
    }
    const qsizetype copied = copied_text.count(QLatin1Char('\n'));
    {
        if (selected != all || copied < all || !export_written || after_switch != launched) {
            throw BenchError("ping probe: an action did not take effect (rows "
                + std::to_string(all) + ", selected " + std::to_string(selected) + ", copied lines "
                + std::to_string(copied) + ", export " + (export_written ? "written" : "missing")
                + ", rows after the switch " + std::to_string(after_switch) + ")");
        }

        for (const auto& [name, interval] : actions) {
            ActionWait wait { name, 0, 0 };
            for (const WindowPinger::Ping& ping : pings) {
                // A ping counts for every action it overlaps.
                if (ping.answered < interval.first || ping.sent > interval.second)
                    continue;
                ++wait.pings;
                const std::chrono::duration<double, std::milli> waited = ping.answered - ping.sent;
                wait.worst_ms = std::max(wait.worst_ms, waited.count());
            }
            waits.push_back(wait);
        }
    }
    startup::finish();
    return waits;
}

} // namespace bench
