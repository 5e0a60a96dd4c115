// Times a survey of a large synthetic folder tree against the least any survey
// must do (walk and open every document), a second survey through the index
// against the least that one must do (walk and take every document's status),
// the reader alone, the analysis without the window, the whole "Launch" click,
// and ExifTool as a peer; the same on a tree of real documents, warm and cold;
// and measures the memory a row of the results costs.

#include "app/startup_error.h"
#include "app_passes.h"
#include "bench_error.h"
#include "command_pass.h"
#include "corpus.h"
#include "file_passes.h"
#include "measurement.h"
#include "options.h"
#include "peer.h"
#include "program_folder.h"
#include "report.h"
#include "responsiveness.h"
#include "shell_quote.h"
#include "slow_share.h"
#include "temp_folder.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;

// The documents changed, added and removed, each, for the survey of a changed tree.
constexpr std::size_t kChanged = 100;

// Copies the index at from to to, with its write-ahead log when it has one,
// and in place of what to held.
void copyIndex(const std::string& from, const std::string& to)
{
    // copy_file() throws when its target exists, so each part is removed first. The removal also
    // happens when the source lacks that part: a "-wal" left beside the copy by an earlier run
    // would otherwise be paired with a fresh database it does not belong to.
    for (const char* part : { "", "-wal", "-shm" }) {
        std::filesystem::remove(to + part);
        if (std::filesystem::exists(from + part))
            std::filesystem::copy_file(from + part, to + part);
    }
}

// Qt wants argc to outlive the application object.
int qt_argc = 1;
// Set in makeApplication() to the handler that was in force before, so that messages the filter
// lets through are still printed as usual.
QtMessageHandler qt_default_handler = nullptr;

// The offscreen platform's remarks on every window come once per pass and say
// nothing about the figures.
void quietOffscreenRemarks(
    QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings with one of these two texts are dropped. Every other message, also of the same
    // type, goes on to the earlier handler.
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("propagateSizeHints"))
            || message.contains(QLatin1String("XDG_RUNTIME_DIR"))))
        return;
    qt_default_handler(type, context, message);
}

// Makes the application object for the benchmark itself and for both kinds of probe child. Qt
// picks its platform while the object is constructed, so the environment is set before that. A
// platform already named in the environment wins: pingInChild() relies on this to run its child
// with xcb on the virtual display.
std::unique_ptr<QApplication> makeApplication(char* argv0)
{
    // The window is never to appear on a screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Installed before the application exists, so that remarks made during its construction are
    // filtered too.
    qt_default_handler = qInstallMessageHandler(quietOffscreenRemarks);
    // Static because QApplication goes on using the argument array after this function has
    // returned. The closing null is not counted in qt_argc.
    static char* qt_argv[] = { argv0, nullptr };
    return std::make_unique<QApplication>(qt_argc, qt_argv);
}

// The child's side of memoryInChild(): handles one tree in a process of its own and prints a
// single line of four numbers. The parent reads them by position, so their order here and in its
// fscanf() must stay the same.
int runMemoryProbe(const MemoryProbeRequest& request, char* argv0)
{
    const std::unique_ptr<QApplication> app = makeApplication(argv0);
    const ProgramFolder program;
    const MemoryUse use = probeMemory(
        *app, program, request.root, request.tall ? RowStyle::Tall : RowStyle::Compact);
    std::printf("%zu %ld %ld %ld\n", use.rows, use.before_kib, use.peak_kib, use.after_kib);
    return 0;
}

// The child's side of pingInChild(): prints one line per action, with tabs between the fields so
// that an action's name may contain spaces. The leading word "wait" lets the parent tell these
// lines from other output.
int runPingProbe(const PingProbeRequest& request, char* argv0)
{
    const std::unique_ptr<QApplication> app = makeApplication(argv0);
    const ProgramFolder program;
    for (const ActionWait& wait :
        probeResponsiveness(*app, program, request.root, request.work, request.accessibility))
        std::printf("wait\t%s\t%.1f\t%zu\n", wait.action.c_str(), wait.worst_ms, wait.pings);
    return 0;
}

// A virtual X display of the benchmark's own for the ping probe.
class VirtualDisplay {
public:
    // Starts Xvfb and returns once its socket exists, so that a client started next has something
    // to connect to. A destructor does not run for an object whose constructor throws, which is
    // why the failure path calls stop() itself.
    VirtualDisplay()
    {
        // The first display number from 90 on that no server holds.
        int number = 90;
        // An X server keeps a lock file named after its display number. With locks for 90 and 91
        // present, the loop ends at 92 and the display is ":92".
        while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            ++number;
        m_display = ":" + std::to_string(number);
        // The child becomes Xvfb through exec, without a shell between them, so m_pid is the
        // server's own process and the signal in stop() reaches it directly.
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only stderr is silenced, so the server's remarks do not mix with the progress lines.
            // If exec fails, _exit() ends the child without flushing stdio buffers or running exit
            // handlers inherited from the parent.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", m_display.c_str(), "-screen", "0", "1920x1200x24", "-nolisten",
                "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // Polls every 50 ms, at most 200 times, which gives the server about 10 seconds to come
        // up.
        for (int wait = 0; wait < 200 && !std::filesystem::exists(socket); ++wait) {
            // With WNOHANG, waitpid() gives 0 while the child still runs. Another result means it
            // has already ended, for instance with 127 because Xvfb is not installed, and waiting
            // longer would be pointless.
            if (m_pid < 0 || ::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                // The process has been reaped or never existed. Forgetting its number keeps stop()
                // from signalling an unrelated process that has since been given the same one.
                m_pid = -1;
                break;
            }
            ::usleep(50000);
        }
        // The loop also ends when the time runs out. In that case the server is still running
        // without a socket, and stop() has to end it before the exception leaves.
        if (m_pid < 0 || !std::filesystem::exists(socket)) {
            stop();
            throw BenchError("cannot start Xvfb " + m_display + " (is it installed?)");
        }
    }
    ~VirtualDisplay() { stop(); }
    // A copy would hold the same process number, and its destructor would signal and wait for that
    // process a second time.
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_display; }

private:
    // Ends the server and waits for it, so that no zombie is left behind. Calling it again does
    // nothing, because m_pid is then -1.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // Above zero only while there is a server to end; -1 before the fork, after a failed fork and
    // after the server is gone.
    pid_t m_pid = -1;
    std::string m_display;
};

// One run of the ping probe in a child process on display, with a session bus
// of its own. Accessibility is switched on as a desktop does it: the
// accessibility bus's IsEnabled, which Qt's AT-SPI bridge follows.
std::vector<ActionWait> pingInChild(
    const VirtualDisplay& display, const std::string& root, const std::string& work, bool on)
{
    // The probe is this same program with other arguments. The link gives its full path, which
    // works whatever argv[0] held.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command
        = "env DISPLAY=" + display.name() + " QT_QPA_PLATFORM=xcb dbus-run-session -- ";
    if (on) {
        // The shell gets the probe's path as $0 and its arguments as "$@", because they follow the
        // quoted script on the command line. The && keeps the probe from running when the switch
        // could not be set, so a run is never reported as "on" without it; exec then hands the
        // probe's exit status on.
        command += "sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                   "org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                   "string:IsEnabled variant:boolean:true >/dev/null && exec \"$0\" \"$@\"' ";
    }
    command += shellQuoted(self) + " " + pingProbeArguments({ root, work, on });
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr)
        throw BenchError("cannot start " + command);
    std::vector<ActionWait> waits;
    char line[512];
    // Lines that do not give all three fields are passed over. The width of 255 leaves room for
    // the closing null in action, and [^\t] reads up to the tab, spaces included.
    while (std::fgets(line, sizeof line, child) != nullptr) {
        char action[256];
        ActionWait wait;
        if (std::sscanf(line, "wait\t%255[^\t]\t%lf\t%zu", action, &wait.worst_ms, &wait.pings)
            == 3) {
            wait.action = action;
            waits.push_back(wait);
        }
    }
    // popen() succeeds as soon as the shell starts, so a missing program or a failing probe shows
    // only here, in the status. A run that ends well but reports no action counts as failed too.
    const int status = ::pclose(child);
    if (status != 0 || waits.empty())
        throw BenchError("the ping probe failed: " + command);
    return waits;
}

void measureResponsiveness(const Options& options, const std::map<std::size_t, Tree>& trees,
    const TempFolder& work, Report& report)
{
    // Returning before the display is made means Xvfb is needed only when the probe was asked for.
    if (options.probe_documents.empty())
        return;
    // One display serves all runs and is ended when this function is left, also by an exception
    // from a child.
    const VirtualDisplay display;
    for (std::size_t size : options.probe_documents) {
        // at() finds the tree because treeSizes() includes every probe size.
        const Tree& tree = trees.at(size);
        for (const bool on : options.probe_accessibility) {
            std::fprintf(
                stderr, "Pinging the window, N=%zu, accessibility %s\n", size, on ? "on" : "off");
            // One entry per child process. No warm-up run is left out here, unlike in measure().
            std::vector<std::vector<ActionWait>> runs;
            for (std::size_t run = 0; run < options.runs; ++run)
                runs.push_back(pingInChild(display, tree.root, work.path(), on));
            report.addResponsiveness(size, on, runs);
        }
    }
}

// The memory figure comes from a child process: the peak is process-wide, and
// this process has held larger trees before.
MemoryUse memoryInChild(const std::string& root, RowStyle rows)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command
        = shellQuoted(self) + " " + memoryProbeArguments({ root, rows == RowStyle::Tall });
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr)
        throw BenchError("cannot start " + command);
    MemoryUse use;
    // The first four numbers on the child's output are taken, in the order runMemoryProbe() prints
    // them. The status is checked as well, since a child may print its line and still fail
    // afterwards.
    const int fields = std::fscanf(
        child, "%zu %ld %ld %ld", &use.rows, &use.before_kib, &use.peak_kib, &use.after_kib);
    const int status = ::pclose(child);
    if (fields != 4 || status != 0)
        throw BenchError("the memory probe failed: " + command);
    return use;
}

// The sizes of all synthetic trees to build. The set builds a size wanted for several figures just
// once and keeps them in ascending order. For 10000 documents, launches at 0, 10000 and 50000 and
// a large tree of 200000, it holds 10000, 50000 and 200000. It is never empty, because the main
// size always goes in; runBench() relies on that to take the last element.
std::set<std::size_t> treeSizes(const Options& options)
{
    std::set<std::size_t> sizes = { options.documents };
    for (std::size_t size : options.launch_documents) {
        if (size > 0)
            sizes.insert(size);
    }
    if (options.large_documents > 0)
        sizes.insert(options.large_documents);
    for (std::size_t size : options.probe_documents)
        sizes.insert(size);
    return sizes;
}

void measurePeer(const Options& options, const Tree& tree, const TempFolder& work, Report& report)
{
    if (options.peer_documents == 0)
        return;
    std::optional<PeerTool> tool = PeerTool::find();
    if (!tool) {
        std::fprintf(stderr, "exiftool is not on the PATH: the peer figure is skipped\n");
        report.addNote("peer skipped: exiftool not found");
        return;
    }
    std::vector<std::string> documents = documentPaths(tree.root);
    // min() makes this a cut only: a tree with fewer documents than asked for keeps its full list
    // instead of being padded with empty paths. The resulting length is the count each pass must
    // return.
    documents.resize(std::min(documents.size(), options.peer_documents));
    // Done once and outside the timed passes, so its cost is not part of the peer's figure.
    tool->prepare(documents, work.path());
    if (!tool->readsLayers())
        report.addNote("exiftool did not report the layer names: the peer did less work");
    report.add(measure("peer exiftool", documents.size(), options.runs,
        [&](Stopwatch& watch) { return tool->pass(watch); }));
}

// Real documents differ from the synthetic ones where the window's share is
// concerned: many are small, layer lists run from none to dozens of names, and
// some fail the default filters.
void measureRealDocuments(const Options& options, QApplication& app, const ProgramFolder& program,
    const TempFolder& work, Report& report)
{
    if (options.corpus_documents == 0 && options.cold_documents == 0)
        return;
    // Collected once and used for both the warm and the cold tree.
    const TreeSources sources = realDocuments(options.corpus, work.path() + "/real");
    if (sources.documents.empty()) {
        std::fprintf(stderr,
            "%s holds no readable document: the real-document figures are skipped\n",
            options.corpus.c_str());
        report.addNote("real documents skipped: none readable in " + options.corpus);
        return;
    }
    // Not zero, since an empty list has returned above; the average below divides by it.
    const std::size_t distinct = sources.documents.size();
    char line[300];
    std::snprintf(line, sizeof line, "%zu readable real documents from %s, %.1f KiB on average",
        distinct, options.corpus.c_str(),
        static_cast<double>(sources.bytes) / static_cast<double>(distinct) / 1024);
    report.addCorpusLine(line);
    const std::size_t runs = options.runs;

    if (options.corpus_documents > 0) {
        const std::size_t size = options.corpus_documents;
        const Tree tree = buildTree(sources, work.path() + "/real-tree", size);
        std::snprintf(line, sizeof line,
            "real tree of %zu documents (hard links) in %zu leaf folders; %zu pass the default "
            "filters",
            size, tree.folders, tree.shown_by_default);
        report.addCorpusLine(line);
        std::fprintf(stderr, "Measuring real documents, N=%zu\n", size);
        report.add(measure("floor real", size, runs,
            [&](Stopwatch& watch) { return floorPass(tree.root, watch); }));
        report.add(measure("scan real", size, runs,
            [&](Stopwatch& watch) { return scanPass(program, tree, watch); }));
        // What the document details cost the survey command, on documents that
        // carry what the details read (resources, profiles, layers of every kind),
        // and what checking them against a profile costs beyond the details.
        const auto command
            = [&](const std::vector<std::string>& arguments, int status = 0) -> Pass {
            // The arguments and the status are copied into the pass, because the pass runs after
            // this call has returned and its parameters are gone. The tree, the folder and the
            // options are captured by reference and outlive the measurement.
            return [&, arguments, status](Stopwatch& watch) {
                return commandPass(STRATAVUE_BENCH_SURVEY_COMMAND, arguments, tree.root,
                    work.path(), watch, status);
            };
        };
        // The three variants take turns rather than running one after the other, so that a slow
        // drift of the machine falls on all of them alike. The check run passes 3 as its status
        // where the others leave it at 0.
        for (Measurement& measurement :
            measureInTurn({ { "survey real", command({}) },
                              { "survey details real", command({ "--details" }) },
                              { "survey check real", command({ "--check", "live2d" }, 3) } },
                size, runs))
            report.add(std::move(measurement));
        for (RowStyle rows : { RowStyle::Compact, RowStyle::Tall }) {
            const char* name = rows == RowStyle::Tall ? "launch tall real" : "launch compact real";
            report.add(measure(name, size, runs,
                [&](Stopwatch& watch) { return launchPass(app, program, tree, rows, watch); }));
        }
    }

    if (options.cold_documents > 0) {
        // The cold part is the last one in this function, so returning here leaves out nothing
        // else.
        if (!canDropPageCache()) {
            std::fprintf(
                stderr, "dropping the page cache takes root: the cold figures are skipped\n");
            report.addNote("cold figures skipped: dropping the page cache takes root");
            return;
        }
        const std::size_t size = options.cold_documents;
        // Hard links to one file share its pages in the cache, so the first name read would warm
        // all the others. Separate copies make each document come from the disk.
        const Tree tree = buildTree(sources, work.path() + "/cold-tree", size, TreeFiles::Copies);
        std::snprintf(line, sizeof line,
            "cold tree of %zu distinct copies of the real documents in %zu leaf folders", size,
            tree.folders);
        report.addCorpusLine(line);
        std::fprintf(stderr, "Measuring a cold cache, N=%zu\n", size);
        report.add(measure("cold floor", size, runs,
            [&](Stopwatch& watch) { return floorPass(tree.root, watch, Cache::Cold); }));
        report.add(measure("cold launch compact", size, runs, [&](Stopwatch& watch) {
            return launchPass(app, program, tree, RowStyle::Compact, watch, Cache::Cold);
        }));
    }
}

// Real documents on the slow share, mounted afresh for every run so that
// nothing is cached: the floor with many calls in flight, the survey command
// with and without --details, and a compact Launch, taking turns.
void measureSlowShare(const Options& options, QApplication& app, const ProgramFolder& program,
    const TempFolder& work, Report& report)
{
    if (options.shares.empty())
        return;
    const std::string share_program = STRATAVUE_BENCH_SLOW_SHARE;
    // Asked before any document is prepared, so a machine that cannot mount the share loses no
    // time on it.
    if (const std::string refusal = shareRefusal(share_program, work.path()); !refusal.empty()) {
        std::fprintf(stderr, "The slow share cannot be mounted: %s\n", refusal.c_str());
        report.addNote("slow share figures skipped: " + refusal);
        return;
    }
    const TreeSources sources = realDocuments(options.corpus, work.path() + "/share-real");
    if (sources.documents.empty()) {
        report.addNote("slow share figures skipped: no readable document in " + options.corpus);
        return;
    }
    // Kept across the loop, so that two runs of the same size with different delays use one tree.
    std::map<std::size_t, Tree> trees;
    const std::string mount_point = work.path() + "/share-mount";
    for (const Options::ShareRun& run : options.shares) {
        const std::size_t size = run.documents;
        if (trees.count(size) == 0)
            trees[size]
                = buildTree(sources, work.path() + "/share-tree-" + std::to_string(size), size);
        const Tree& tree = trees[size];
        // The same tree seen through the share: only the root differs, so what else the tree
        // records still serves as the expectation for launchPass().
        Tree mounted = tree;
        mounted.root = mount_point;
        std::fprintf(
            stderr, "Measuring the slow share, %s a call, N=%zu\n", run.delay.c_str(), size);

        // What the share counted over each timed part, the warm-up's first.
        using Timed = std::function<std::size_t(Stopwatch&, const std::function<void()>&)>;
        // One list per figure, in the order in which onShare() was called, with one entry per run.
        std::vector<std::vector<ShareCounters>> counted;
        const auto onShare = [&](const Timed& timed) -> Pass {
            // The pass keeps an index rather than a reference to its list, because adding the next
            // figure's list may move the earlier ones in memory.
            const std::size_t figure = counted.size();
            counted.emplace_back();
            return [&, figure, timed](Stopwatch& watch) {
                // Lives for one run only. Every run starts with a new mount, and the mount point
                // is free again when the next one needs it.
                const SlowShare share(share_program, tree.root, mount_point, run.delay);
                // The counters are read before and at the end of the timed part, and only the
                // difference is kept. What the share does while being mounted, or after the
                // callback has run, is left out.
                const ShareCounters before = share.counters();
                ShareCounters during;
                const std::size_t handled
                    = timed(watch, [&] { during = share.counters() - before; });
                counted[figure].push_back(during);
                return handled;
            };
        };
        const auto command = [&](const std::vector<std::string>& arguments) {
            return onShare(
                [&, arguments](Stopwatch& watch, const std::function<void()>& timed_end) {
                    const std::size_t rows = commandPass(
                        STRATAVUE_BENCH_SURVEY_COMMAND, arguments, mount_point, work.path(), watch);
                    timed_end();
                    return rows;
                });
        };
        // The elements of a braced list are evaluated from left to right, so the onShare() calls
        // number the figures in the order of this list. The loop below depends on that when it
        // pairs counted[figure] with measured[figure].
        const std::vector<std::pair<std::string, Pass>> passes = {
            { "share floor", onShare([&](Stopwatch& watch, const std::function<void()>& timed_end) {
                 const std::size_t read = shareFloorPass(mount_point, watch);
                 timed_end();
                 return read;
             }) },
            { "share survey", command({}) },
            { "share survey details", command({ "--details" }) },
            { "share launch compact",
                onShare([&](Stopwatch& watch, const std::function<void()>& timed_end) {
                    // The pass is handed the callback instead of calling it afterwards, since work
                    // may follow the timed part before launchPass() returns.
                    return launchPass(
                        app, program, mounted, RowStyle::Compact, watch, Cache::Warm, timed_end);
                }) },
        };
        std::vector<Measurement> measured = measureInTurn(passes, size, options.runs);
        for (std::size_t figure = 0; figure < measured.size(); ++figure) {
            // measureInTurn() makes one warm-up run more than it keeps times for. With 5 runs
            // there are 6 entries here; dropping the first leaves 5, each matching a kept time.
            std::vector<ShareCounters> runs(counted[figure].begin() + 1, counted[figure].end());
            report.addShare({ run.delay, std::move(measured[figure]), std::move(runs) });
        }
    }
}

// Builds all synthetic trees first, then measures, and prints the report at the end. The temporary
// folder is declared first and so destroyed last, after the objects that refer to files in it.
int runBench(const Options& options, char* argv0)
{
    const TempFolder work("stratavue-bench");
    // The set is sorted, so its last element is the largest size. It sets a lower limit on the
    // distinct documents: with one asked for and a tree of 200000, 200000 / 60000 + 1 gives 4, or
    // about 50000 links for each.
    const std::size_t largest = *treeSizes(options).rbegin();
    // ext4 allows some 65000 links to a file.
    const std::size_t distinct = std::max(std::min(options.distinct, largest), largest / 60000 + 1);
    Report report;
    std::fprintf(stderr, "Writing %zu distinct documents...\n", distinct);
    const DocumentPool pool(work.path() + "/pool", distinct);
    char line[200];
    std::snprintf(line, sizeof line,
        "%zu distinct documents, on average %.1f MB declared and %.1f KiB on disk", distinct,
        static_cast<double>(pool.declaredBytes()) / static_cast<double>(distinct) / 1e6,
        static_cast<double>(pool.diskBytes()) / static_cast<double>(distinct) / 1024);
    report.addCorpusLine(line);

    std::map<std::size_t, Tree> trees;
    for (std::size_t size : treeSizes(options)) {
        trees[size]
            = buildTree(pool.sources(), work.path() + "/tree-" + std::to_string(size), size);
        std::snprintf(line, sizeof line, "tree of %zu documents (hard links) in %zu leaf folders",
            size, trees[size].folders);
        report.addCorpusLine(line);
    }

    const std::unique_ptr<QApplication> app = makeApplication(argv0);
    const ProgramFolder program;
    report.setMainTree(options.documents);
    const std::size_t runs = options.runs;
    const std::set<std::size_t> probed(
        options.probe_documents.begin(), options.probe_documents.end());
    for (const auto& entry : trees) {
        // Named, not bound: C++17 lambdas cannot capture a structured binding.
        const std::size_t size = entry.first;
        const Tree& tree = entry.second;
        // A tree made for the ping probe alone is not timed.
        const std::vector<std::size_t>& launches = options.launch_documents;
        // Being in the probe list is not enough to be skipped: the size must also have no other
        // use. If 5000 is both a probe size and a launch size, it is timed like the rest.
        if (probed.count(size) > 0 && size != options.documents && size != options.large_documents
            && std::find(launches.begin(), launches.end(), size) == launches.end())
            continue;
        std::fprintf(stderr, "Measuring N=%zu\n", size);
        report.add(measure(
            "walk", size, runs, [&](Stopwatch& watch) { return walkPass(tree.root, watch); }));
        report.add(measure(
            "floor", size, runs, [&](Stopwatch& watch) { return floorPass(tree.root, watch); }));
        if (size == options.documents) {
            // Listed once before the passes, so that the reader's figures do not include the walk.
            const std::vector<std::string> paths = documentPaths(tree.root);
            report.add(measure("reader", size, runs,
                [&](Stopwatch& watch) { return readerPass(tree, paths, watch); }));
            report.add(measure("reader pool", size, runs,
                [&](Stopwatch& watch) { return poolPass(tree, paths, watch); }));
        }
        report.add(measure(
            "scan", size, runs, [&](Stopwatch& watch) { return scanPass(program, tree, watch); }));
        if (size == options.documents) {
            report.add(measure("survey command", size, runs, [&](Stopwatch& watch) {
                return commandPass(
                    STRATAVUE_BENCH_SURVEY_COMMAND, {}, tree.root, work.path(), watch);
            }));
            // The index is made by the warm-up run, so that every timed run is a
            // second survey of the unchanged tree; the floor takes turns with it.
            const std::string index = work.path() + "/survey-index.sqlite";
            // Makes the warm-up start without an index. A file that does not exist is no error
            // here.
            std::filesystem::remove(index);
            const Pass statFloor
                = [&](Stopwatch& watch) { return statFloorPass(tree.root, watch); };
            const Pass indexedSurvey = [&](Stopwatch& watch) {
                return commandPass(STRATAVUE_BENCH_SURVEY_COMMAND, { "--index", index }, tree.root,
                    work.path(), watch);
            };
            std::vector<std::pair<std::string, Pass>> passes
                = { { "stat floor", statFloor }, { "survey index", indexedSurvey } };
            // A second survey after changes, on a tree large enough to spread
            // them over: each run starts from a copy of the index as the survey
            // of the unchanged tree left it, changes the tree, and undoes the
            // changes after it.
            const std::string changed_index = work.path() + "/survey-index-changed.sqlite";
            std::optional<TreeChanges> changes;
            // The changed, the added and the removed documents take 100 each, so the figure needs
            // a tree of at least 300; with 299 it is left out.
            if (size >= 3 * kChanged) {
                changes.emplace(
                    pool.sources(), documentPaths(tree.root), work.path() + "/aside", kChanged);
                // Comes after "survey index" in the list, and the order matters: in the warm-up
                // round that pass writes the index which is copied here. The copy, apply() and
                // undo() are not given the stopwatch. As many documents are added as removed, so
                // the row count still has to equal size. undo() must come before the next pass,
                // because all passes in the list work on this same tree.
                passes.emplace_back("survey index changed", [&](Stopwatch& watch) {
                    copyIndex(index, changed_index);
                    changes->apply();
                    const std::size_t rows = commandPass(STRATAVUE_BENCH_SURVEY_COMMAND,
                        { "--index", changed_index }, tree.root, work.path(), watch);
                    changes->undo();
                    return rows;
                });
            }
            // The passes hold references to index, changes and the tree, so they have to run
            // inside this block.
            for (Measurement& measurement : measureInTurn(passes, size, runs))
                report.add(std::move(measurement));
        }
        const std::vector<std::size_t>& launched = options.launch_documents;
        if (std::find(launched.begin(), launched.end(), size) != launched.end()) {
            for (RowStyle rows : { RowStyle::Compact, RowStyle::Tall }) {
                const char* name = rows == RowStyle::Tall ? "launch tall" : "launch compact";
                report.add(measure(name, size, runs, [&](Stopwatch& watch) {
                    return launchPass(*app, program, tree, rows, watch);
                }));
            }
        }
    }

    measureRealDocuments(options, *app, program, work, report);
    measureSlowShare(options, *app, program, work, report);

    // treeSizes() put both candidates in the map, so at() finds the one chosen.
    const Tree& memory_tree
        = trees.at(options.large_documents > 0 ? options.large_documents : options.documents);
    for (RowStyle rows : { RowStyle::Compact, RowStyle::Tall }) {
        // As many runs as the times have; the run with the median peak is reported.
        std::vector<MemoryUse> uses;
        std::string peaks;
        for (std::size_t run = 0; run < options.runs; ++run) {
            const MemoryUse use = memoryInChild(memory_tree.root, rows);
            // A child that showed another number of rows would give a wrong cost per row, so the
            // benchmark stops instead.
            if (use.rows != memory_tree.documents)
                throw BenchError("the memory probe showed " + std::to_string(use.rows) + " rows");
            uses.push_back(use);
            char text[32];
            // The growth over the state before the survey, shared among the rows: a rise from
            // 100000 to 150000 KiB with 50000 rows gives 1.000.
            std::snprintf(text, sizeof text, "%s%.3f", peaks.empty() ? "" : ", ",
                static_cast<double>(use.peak_kib - use.before_kib) / static_cast<double>(use.rows));
            peaks += text;
        }
        // Sorted by growth rather than by the absolute peak, because the children may start from
        // different levels.
        std::sort(uses.begin(), uses.end(), [](const MemoryUse& a, const MemoryUse& b) {
            return a.peak_kib - a.before_kib < b.peak_kib - b.before_kib;
        });
        // A whole run is picked, so that its figures belong together; nothing is averaged. With 5
        // runs this is the third smallest, with 4 the third as well.
        report.addMemory(memory_tree.documents, rows, uses[uses.size() / 2]);
        report.addNote(std::string("peak KiB per row, ")
            + (rows == RowStyle::Tall ? "tall" : "compact") + ", each run: " + peaks);
    }

    measureResponsiveness(options, trees, work, report);
    measurePeer(options, trees.at(options.documents), work, report);
    // Progress and skipped figures were told on stderr, which keeps the report readable when
    // stdout is redirected.
    report.print(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // Both probe requests are looked for before the ordinary options are parsed, since the
        // benchmark starts itself with arguments of their own for these.
        if (const std::optional<MemoryProbeRequest> request = memoryProbeRequest(argc, argv))
            return runMemoryProbe(*request, argv[0]);
        if (const std::optional<PingProbeRequest> request = pingProbeRequest(argc, argv))
            return runPingProbe(*request, argv[0]);
        const Options options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(usage(), stdout);
            return 0;
        }
        return runBench(options, argv[0]);
    } catch (const std::exception& error) {
        // In a probe child this message appears on the shared stderr, and the exit status of 1
        // makes the waiting parent throw as well.
        std::fprintf(stderr, "stratavue_bench: %s\n", error.what());
        return 1;
    }
}
