#include "app_passes.h"

#include "analysis/analyze_image.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/startup.h"
#include "bench_error.h"
#include "file_passes.h"
#include "pages/create_file_filter_tab.h"
#include "widgets/row_sizer.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include <fstream>
#include <string>

namespace bench {

namespace {

QString nativeToQt(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The window of one session, as the program starts it, torn down at the end.
class WindowSession {
public:
    WindowSession(
        QApplication& app, const ProgramFolder& program, const std::string& root, RowStyle rows)
    {
        startup::prepare(program.path());
        setup_settings->current_folder = nativeToQt(root);
        startup::buildInterface();
        ::window->show();
        startup::applyStyleSheet(app);
        const auto& page = static_cast<const CreateFileFilterTab&>(*::window->file_tab->create_tab);
        page.layer_names_shown_ui->widget()->setChecked(rows == RowStyle::Tall);
        QApplication::processEvents();
    }
    ~WindowSession() { startup::finish(); }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    void launch() { ::window->results_menu->launchapp_ui->widget()->click(); }

    QTableView& view() const { return *::window->results_menu->results_field->widget(); }

    // Rows off screen are sized after the first rows show: until that ends.
    void waitForRows() const
    {
        const QDeadlineTimer deadline(std::chrono::minutes(30));
        while (::window->results_menu->results_field->row_sizer->sizing()) {
            if (deadline.hasExpired())
                throw BenchError("launch: the rows were never all sized");
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    std::size_t shownRows() const
    {
        const QAbstractItemModel* model = view().model();
        return model != nullptr ? static_cast<std::size_t>(model->rowCount()) : 0;
    }
};

// Waits for the first paint of a widget after it was made: a user sees the
// results only then, and painting the first rows is part of what a launch costs.
class PaintWait final : public QObject {
public:
    explicit PaintWait(QWidget* widget) : m_widget(widget) { m_widget->installEventFilter(this); }
    ~PaintWait() override { m_widget->removeEventFilter(this); }
    PaintWait(const PaintWait&) = delete;
    PaintWait& operator=(const PaintWait&) = delete;

    void wait()
    {
        // Only a window that is never exposed would take this long.
        const QDeadlineTimer deadline(60000);
        while (!m_painted) {
            if (deadline.hasExpired())
                throw BenchError("launch: the results were never painted");
            QApplication::processEvents();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window turns its event loop during the survey as well, and may
        // paint the view empty meanwhile: only a paint of rows counts.
        if (watched == m_widget && event->type() == QEvent::Paint) {
            const auto* view = qobject_cast<const QTableView*>(m_widget->parentWidget());
            m_painted = m_painted
                || (view != nullptr && view->model() != nullptr && view->model()->rowCount() > 0);
        }
        return false;
    }

private:
    QWidget* m_widget;
    bool m_painted = false;
};

// A row that lists two names or more: a tall row shows them on lines of their
// own, a compact one not even two.
void checkRowHeights(const QTableView& view, RowStyle rows)
{
    constexpr int kLayerList = 4;
    const QAbstractItemModel& model = *view.model();
    const int two_lines = 2 * view.fontMetrics().lineSpacing();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!model.index(row, kLayerList).data().toString().contains(QLatin1Char('\n')))
            continue;
        const int height = view.rowHeight(row);
        if ((rows == RowStyle::Tall) != (height >= two_lines)) {
            throw BenchError("launch: row " + std::to_string(row) + " is " + std::to_string(height)
                + " pixels high, not as \"Show all layer names\" asks");
        }
        return;
    }
}

long statusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    throw BenchError(std::string("/proc/self/status has no ") + field);
}

// Makes VmHWM start again from the current resident size.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
    if (!clear.flush())
        throw BenchError("cannot reset the peak through /proc/self/clear_refs");
}

} // namespace

std::size_t scanPass(const ProgramFolder& program, const Tree& tree, Stopwatch& watch)
{
    startup::prepare(program.path());
    setup_settings->current_folder = nativeToQt(tree.root);
    std::size_t rows = 0;
    {
        AnalyzeImage analysis;
        watch.start();
        stratavue::DocumentReader reader;
        analysis.findPSDImages(reader);
        const std::vector<UnreadableDocument> unreadable = analysis.readDocuments(reader);
        watch.stop();
        if (!unreadable.empty()) {
            throw BenchError("scan: " + unreadable.front().full_path
                + " is unreadable: " + stratavue::unreadableReason(unreadable.front().error));
        }
        rows = analysis.hashed_data->rowCount();
    }
    startup::finish();
    return rows;
}

std::size_t launchPass(QApplication& app, const ProgramFolder& program, const Tree& tree,
    RowStyle rows, Stopwatch& watch, Cache cache, const std::function<void()>& timed_end)
{
    WindowSession session(app, program, tree.root, rows);
    PaintWait paint(session.view().viewport());
    // The window and the libraries stay in memory: only the tree's pages go.
    if (cache == Cache::Cold)
        dropPageCache();
    watch.start();
    session.launch();
    paint.wait();
    watch.stop();
    if (timed_end)
        timed_end();
    if (session.shownRows() != tree.shown_by_default) {
        throw BenchError("launch: " + std::to_string(session.shownRows()) + " rows shown, "
            + std::to_string(tree.shown_by_default) + " pass the default filters");
    }
    session.waitForRows();
    checkRowHeights(session.view(), rows);
    return analyze_image->hashed_data->rowCount();
}

MemoryUse probeMemory(
    QApplication& app, const ProgramFolder& program, const std::string& root, RowStyle rows)
{
    WindowSession session(app, program, root, rows);
    MemoryUse use;
    use.before_kib = statusKib("VmRSS");
    resetPeak();
    session.launch();
    session.waitForRows();
    use.peak_kib = statusKib("VmHWM");
    use.after_kib = statusKib("VmRSS");
    use.rows = session.shownRows();
    return use;
}

} // namespace bench
