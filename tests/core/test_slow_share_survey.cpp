// The slow share answers many calls at once and counts them; and the survey
// command over it gives, byte for byte, what it gives over the same documents
// on a local disk. The server is the slow share
// (tools/slow_share) mounted over a tree of the corpus's documents, every call
// delayed so that the walk lists folders on many threads and the readers read
// many documents at once; in one tree the folders of one name are listed far
// more slowly than the rest, so that listings later in the walk end first.
// The delays only make the calls slow: what is checked is the output, with the
// mount's path in place of the tree's.

#include "check.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stratavue;
using check::ScratchFolder;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus(STRATAVUE_CORPUS_DIR);

// The corpus's files: its documents, damaged ones among them, and files the
// survey passes over (large documents, notes).
std::vector<fs::path> corpusFiles()
{
    if (!fs::is_regular_file(kCorpus / "expected.tsv")) {
        const std::string message = "PSD corpus not found at " + kCorpus.string();
        const char* ci = std::getenv("CI"); // NOLINT(concurrency-mt-unsafe): one thread
        if (ci != nullptr && std::string(ci) == "true")
            check::fail(__FILE__, __LINE__, message + " (required when CI=true)");
        check::skip(message);
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

bool isMounted(const std::string& mount_point)
{
    struct stat point { };
    struct stat parent { };
    return ::stat(mount_point.c_str(), &point) == 0
        && ::stat(fs::path(mount_point).parent_path().c_str(), &parent) == 0
        && point.st_dev != parent.st_dev;
}

// Runs a program (from the PATH when its name has no folder) to its end, its
// standard output and error into files; returns its exit status, or -1 when
// it did not start or did not end by itself.
int runProgram(const std::vector<std::string>& arguments, const std::string& out_file,
    const std::string& err_file)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::ofstream(err_file) << arguments[0] << ": " << std::generic_category().message(spawned);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The slow share mounted over a folder for the life of the object. The share
// unmounts itself when told to end; should this test die first, the share is
// told by the system (its parent's death signal), and should the share die
// without unmounting, the mount is taken away lazily.
class MountedShare final {
public:
    MountedShare(const std::string& source, const std::string& mount_point,
        const std::vector<std::string>& options)
        : m_mount_point(mount_point)
    {
        const std::string program = STRATAVUE_SLOW_SHARE;
        if (program.empty())
            check::skip("the slow share was not built (libfuse3-dev missing)");
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0)
            check::skip(
                "FUSE cannot be used here: /dev/fuse: " + std::generic_category().message(errno));
        ::close(fuse);
        fs::create_directories(mount_point);

        std::vector<std::string> arguments { program };
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), { source, mount_point });
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        int output[2] = { -1, -1 };
        if (::pipe2(output, O_CLOEXEC) != 0)
            check::fail(__FILE__, __LINE__, "no pipe for the slow share");
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(output[1]);
        // It says "mounted" once the mount is in place; anything else, and
        // the end of its output, is a refusal.
        std::string said;
        char chunk[256];
        while (said.find("mounted\n") == std::string::npos) {
            const ssize_t got = ::read(output[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            said.append(chunk, static_cast<std::size_t>(got));
        }
        // Kept open: what the share says later (a sanitizer's report at its
        // end) must not end it before it unmounts.
        m_output = output[0];
        if (m_pid < 0 || said.find("mounted\n") == std::string::npos) {
            stop();
            check::skip("FUSE cannot be used here: the slow share did not mount: " + said);
        }
    }
    MountedShare(const MountedShare&) = delete;
    MountedShare& operator=(const MountedShare&) = delete;
    ~MountedShare() { stop(); }

private:
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
            m_pid = -1;
        }
        if (m_output >= 0) {
            ::close(m_output);
            m_output = -1;
        }
        if (isMounted(m_mount_point)) {
            if (runProgram({ "fusermount3", "-u", "-z", m_mount_point }, "/dev/null", "/dev/null")
                != 0)
                std::fprintf(stderr, "could not unmount %s\n", m_mount_point.c_str());
        }
    }

    std::string m_mount_point;
    pid_t m_pid = -1;
    int m_output = -1;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Output {
    int status = 0;
    std::string out;
    std::string err;
};

Output survey(
    const ScratchFolder& scratch, std::vector<std::string> options, const std::string& top)
{
    const std::string out = scratch.path() + "/out";
    const std::string err = scratch.path() + "/err";
    options.insert(options.begin(), STRATAVUE_SURVEY_PROGRAM);
    options.push_back(top);
    Output output;
    output.status = runProgram(options, out, err);
    output.out = contentsOf(out);
    output.err = contentsOf(err);
    CHECK_EQ(output.status >= 0, true, top + ": " + output.err);
    return output;
}

// Each survey of the table on a fresh mount against the same on the tree.
void checkSameOnShare(const ScratchFolder& scratch, const std::string& tree,
    const std::vector<std::string>& share_options, std::size_t documents)
{
    const std::string mount_point = scratch.path() + "/mount";
    const std::vector<std::vector<std::string>> surveys
        = { {}, { "--details", "--format", "json" } };
    for (const std::vector<std::string>& options : surveys) {
        std::string context = "stratavue-survey";
        for (const std::string& option : options)
            context += ' ' + option;
        const Output local = survey(scratch, options, tree);
        Output shared;
        {
            const MountedShare share(tree, mount_point, share_options);
            shared = survey(scratch, options, mount_point);
        }
        // Every document is in the local survey, as a row or as an error.
        std::size_t named = 0;
        for (const std::string* text : { &local.out, &local.err }) {
            for (std::size_t at = text->find(tree + '/'); at != std::string::npos;
                 at = text->find(tree + '/', at + 1))
                ++named;
        }
        CHECK_EQ(named >= documents, true, context);
        CHECK_EQ(shared.status, local.status, context);
        CHECK_EQ(replaced(shared.out, mount_point, tree), local.out, context);
        CHECK_EQ(replaced(shared.err, mount_point, tree), local.err, context);
    }
}

bool isDocument(const fs::path& file)
{
    return file.extension() == ".psd";
}

// The share's counters of one kind of call, from its control file.
struct KindCounters {
    long calls = -1;
    long in_flight = -1;
    long most_in_flight = -1;
};

KindCounters countersOf(const std::string& mount_point, const std::string& kind)
{
    std::ifstream control(mount_point + "/.stratavue-slow-share");
    std::string name;
    KindCounters counters;
    long busy_ns = 0;
    while (control >> name) {
        if (name == kind) {
            control >> counters.calls >> counters.in_flight >> counters.most_in_flight >> busy_ns;
            return counters;
        }
        control.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return counters;
}

void tellShare(const std::string& mount_point, const std::string& line)
{
    std::ofstream control(mount_point + "/.stratavue-slow-share");
    control << line << '\n';
    control.flush();
    CHECK_EQ(control.good(), true, line);
}

} // namespace

// The share answers calls at once, each in a thread of its own: opens held
// back pile up until every one of them is in flight, and each is counted
// once. Held calls are let go by the test, so nothing here waits for a time.
CORE_TEST(shareAnswersCallsAtOnceAndCountsThem)
{
    const ScratchFolder scratch;
    const std::string tree = scratch.folder("tree");
    constexpr int kFiles = 6;
    for (int file = 0; file < kFiles; ++file)
        std::ofstream(tree + "/f" + std::to_string(file)) << std::string(file + 1, 'x');
    const std::string mount_point = scratch.path() + "/mount";
    const MountedShare share(tree, mount_point, {});

    tellShare(mount_point, "hold open");
    std::vector<std::string> read(kFiles);
    std::vector<std::thread> readers;
    for (int file = 0; file < kFiles; ++file) {
        readers.emplace_back([&, file] {
            read[static_cast<std::size_t>(file)]
                = contentsOf(mount_point + "/f" + std::to_string(file));
        });
    }
    // A generous bound only turns a share that answers one call at a time
    // into a failure rather than a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (countersOf(mount_point, "open").in_flight < kFiles
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const KindCounters held = countersOf(mount_point, "open");
    tellShare(mount_point, "release");
    for (std::thread& reader : readers)
        reader.join();

    CHECK_EQ(held.in_flight, static_cast<long>(kFiles), "opens in flight while held");
    for (int file = 0; file < kFiles; ++file)
        CHECK_EQ(read[static_cast<std::size_t>(file)], std::string(file + 1, 'x'), "file read");
    const KindCounters after = countersOf(mount_point, "open");
    CHECK_EQ(after.calls, static_cast<long>(kFiles), "opens counted");
    CHECK_EQ(after.in_flight, 0L, "opens in flight after");
    CHECK_EQ(after.most_in_flight, static_cast<long>(kFiles), "most opens in flight");
}

// The corpus spread over three levels of folders, every call a millisecond.
CORE_TEST(surveyOnShareAsOnDisk)
{
    const std::vector<fs::path> files = corpusFiles();
    const ScratchFolder scratch;
    const std::string tree = scratch.folder("tree");
    const std::vector<std::string> folders
        = { "", "one", "one/deeper", "one/deeper/deepest", "two", "two/deeper", "three" };
    std::size_t documents = 0;
    for (std::size_t at = 0; at < files.size(); ++at) {
        const fs::path folder = fs::path(tree) / folders[at % folders.size()];
        fs::create_directories(folder);
        fs::copy_file(files[at], folder / files[at].filename());
        documents += isDocument(files[at]) ? 1 : 0;
    }
    checkSameOnShare(scratch, tree, { "--delay", "1ms" }, documents);
}

// Folders named "slow" listed a hundred times more slowly than the others, two
// below every folder of the first level: whatever order the listings give,
// folders later in the walk are listed while an earlier "slow" one waits.
CORE_TEST(walkOrderKeptWhenListingsEndOutOfOrder)
{
    const std::vector<fs::path> files = corpusFiles();
    const ScratchFolder scratch;
    const std::string tree = scratch.folder("tree");
    std::vector<std::string> folders;
    for (const char* first : { "a", "b", "c", "d", "e", "f" }) {
        for (const char* second : { "", "/slow", "/quick", "/slow/under", "/quick/slow" })
            folders.push_back(std::string(first) + second);
    }
    std::size_t documents = 0;
    std::size_t at = 0;
    for (const std::string& folder : folders) {
        fs::create_directories(fs::path(tree) / folder);
        // Two documents a folder, the corpus's in turn.
        for (int copies = 0; copies < 2; ++copies, ++at) {
            const fs::path& file = files[at % files.size()];
            fs::copy_file(file, fs::path(tree) / folder / file.filename());
            documents += isDocument(file) ? 1 : 0;
        }
    }
    checkSameOnShare(
        scratch, tree, { "--delay", "1ms", "--folder-delay", "slow=100ms" }, documents);
}
