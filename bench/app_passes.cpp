#include "app_passes.h"

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/startup.h"
#include "bench_error.h"
#include "pages/create_file_filter_tab.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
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

    std::size_t shownRows() const
    {
        const QAbstractItemModel* model = view().model();
        return model != nullptr ? std::size_t(model->rowCount()) : 0;
    }
};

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
        analysis.findPSDImages();
        const std::vector<UnreadableDocument> unreadable = analysis.readDocuments();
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
    RowStyle rows, Stopwatch& watch)
{
    WindowSession session(app, program, tree.root, rows);
    watch.start();
    session.launch();
    watch.stop();
    // Every document has several top-level entries: a tall row shows them on
    // lines of their own, a compact row not even two.
    const int height = session.shownRows() > 0 ? session.view().rowHeight(0) : 0;
    const int two_lines = 2 * session.view().fontMetrics().lineSpacing();
    if (session.shownRows() > 0 && (rows == RowStyle::Tall) != (height >= two_lines)) {
        throw BenchError("launch: the first row is " + std::to_string(height)
            + " pixels high, not as \"Show all layer names\" asks");
    }
    return session.shownRows();
}

MemoryUse probeMemory(
    QApplication& app, const ProgramFolder& program, const std::string& root, RowStyle rows)
{
    WindowSession session(app, program, root, rows);
    MemoryUse use;
    use.before_kib = statusKib("VmRSS");
    resetPeak();
    session.launch();
    use.peak_kib = statusKib("VmHWM");
    use.after_kib = statusKib("VmRSS");
    use.rows = session.shownRows();
    return use;
}

} // namespace bench
