/*
 * Runs exiftool as a child process so that its time over a list of documents can be measured. The
 * tool is first looked up on the PATH, then given its documents by prepare(), which has to come
 * before the layer check and the timed pass: the one uses the stored documents, the other the list
 * file.
 */
#include "peer.h"

#include "bench_error.h"
#include "shell_quote.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

const char* const kTags = "-ColorMode -ImageWidth -ImageHeight -LayerNames -LayerUnicodeNames "
                          "-LayerVisible";

} // namespace

std::optional<PeerTool> PeerTool::find()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry stands for the current directory: "/usr/bin::/opt" tries /usr/bin,
        // then ".", then /opt.
        const std::string candidate = (folder.empty() ? "." : folder) + "/exiftool";
        if (::access(candidate.c_str(), X_OK) == 0)
            return PeerTool(candidate);
    }
    return std::nullopt;
}

void PeerTool::prepare(const std::vector<std::string>& documents, const std::string& folder)
{
    m_documents = documents;
    m_list_path = folder + "/peer-documents.txt";
    std::ofstream list(m_list_path);
    for (const std::string& document : documents)
        list << document << '\n';
    // Flushing brings out a failed open or write here, before the tool is given an incomplete
    // list.
    if (!list.flush())
        throw BenchError("cannot write " + m_list_path);
}

bool PeerTool::readsLayers() const
{
    if (m_documents.empty())
        return false;
    const std::string command = shellQuoted(m_executable) + " -s -m " + kTags + " "
        + shellQuoted(m_documents.front()) + " 2>&1";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
        text.append(buffer, got);
    ::pclose(output);
    // With -s the tool prints tag names rather than descriptions, so these names appear when the
    // tags were found.
    return text.find("LayerUnicodeNames") != std::string::npos
        && text.find("LayerVisible") != std::string::npos;
}

std::size_t PeerTool::pass(Stopwatch& watch) const
{
    const std::string command = shellQuoted(m_executable) + " -q -q -m " + kTags + " -@ "
        + shellQuoted(m_list_path) + " >/dev/null 2>&1";
    // The time includes starting the shell and the tool, not building the command.
    watch.start();
    const int status = std::system(command.c_str());
    watch.stop();
    // The exit status means something only after a normal exit, so WIFEXITED is tested first.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw BenchError("exiftool failed: " + command);
    return m_documents.size();
}

} // namespace bench
