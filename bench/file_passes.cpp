/*
 * Times ever deeper ways of going through a tree: listing it, asking for the status of its
 * documents, reading the start of each, and reading them in full, one by one or through
 * readDocuments. The full reads take a list of paths made beforehand, so the walk is not in their
 * figures, and ReadTally compares what they found with the tree. The other passes only return the
 * number of documents they reached. A cold pass drops the page cache before its watch starts.
 */
#include "file_passes.h"

#include "analysis/directory_walk.h"
#include "analysis/document_survey.h"
#include "analysis/psd_reader.h"
#include "bench_error.h"

#include <cstring>
#include <fstream>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::size_t kFloorBytes = std::size_t { 64 } * 1024;

// Only the last four characters count, so a bare name and a full path give the same answer. The
// comparison keeps to case.
bool isDocumentName(std::string_view path)
{
    return path.size() >= 4 && path.substr(path.size() - 4) == ".psd";
}

// Counts what a pass read, so that a pass that silently reads less shows.
class ReadTally {
public:
    void add(const stratavue::psd::ReadResult& result)
    {
        if (result.ok()) {
            ++m_documents;
            m_entries += result.document.layers.size();
        }
    }

    std::size_t check(const Tree& tree, const char* pass) const
    {
        // Entries are compared only when every document was read, since a missing document would
        // lower their sum as well. A shortfall in documents shows in the returned count instead.
        if (m_documents == tree.documents && m_entries != tree.top_level_entries) {
            throw BenchError(std::string(pass) + ": read " + std::to_string(m_entries)
                + " top-level entries, the tree holds " + std::to_string(tree.top_level_entries));
        }
        return m_documents;
    }

private:
    std::size_t m_documents = 0;
    std::size_t m_entries = 0;
};

// Counts the documents below the open folder folder, whose entries are
// told apart by the type the listing gives, and by a status where it gives none.
std::size_t statDocumentsBelow(DIR* folder)
{
    std::size_t documents = 0;
    const int descriptor = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        struct stat status { };
        // Links are not followed here, so a link to a folder is never entered. Whatever is not a
        // folder passes as a file and is then judged by its name.
        if (type == DT_UNKNOWN) {
            if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            const int below = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (below < 0)
                continue;
            DIR* listing = ::fdopendir(below);
            // On success the listing owns the descriptor and closedir closes it; only after a
            // failure must it be closed by hand. Each level of the recursion keeps one folder
            // open.
            if (listing == nullptr) {
                ::close(below);
                continue;
            }
            documents += statDocumentsBelow(listing);
            ::closedir(listing);
        } else if (isDocumentName(name) && ::fstatat(descriptor, name, &status, 0) == 0) {
            ++documents;
        }
    }
    return documents;
}

} // namespace

bool canDropPageCache()
{
    // Being root is not enough: inside a container /proc/sys is often mounted read-only.
    return ::geteuid() == 0 && ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

void dropPageCache()
{
    // Dirty pages are written first: only clean ones can be dropped.
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    // 3 drops cached directory entries and inodes along with the page cache, so a walk has to go
    // back to the disk too.
    drop << "3\n";
    // The stream buffers the text, so a refused write shows only at the flush; a failed open is
    // caught here as well.
    if (!drop.flush())
        throw BenchError("cannot drop the page cache through /proc/sys/vm/drop_caches");
}

std::vector<std::string> documentPaths(const std::string& root)
{
    std::vector<std::string> paths;
    stratavue::walkDirectory(root, [&paths](const stratavue::WalkStep& step) {
        for (const std::string& name : step.files) {
            std::string path = step.path + '/' + name;
            if (isDocumentName(path))
                paths.push_back(std::move(path));
        }
    });
    return paths;
}

std::size_t walkPass(const std::string& root, Stopwatch& watch)
{
    watch.start();
    const std::vector<std::string> paths = documentPaths(root);
    watch.stop();
    return paths.size();
}

std::size_t floorPass(const std::string& root, Stopwatch& watch, Cache cache)
{
    // Static, so that 64 KiB stay off the stack. Each read overwrites the one before, and the
    // contents are not looked at.
    static unsigned char buffer[kFloorBytes];
    std::size_t documents = 0;
    if (cache == Cache::Cold)
        dropPageCache();
    watch.start();
    stratavue::walkDirectory(root, [&documents](const stratavue::WalkStep& step) {
        for (const std::string& name : step.files) {
            const std::string path = step.path + '/' + name;
            if (!isDocumentName(path))
                continue;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            // One read call per document, of 64 KiB at most; an empty file gives 0 and is not
            // counted.
            if (::read(fd, buffer, sizeof buffer) > 0)
                ++documents;
            ::close(fd);
        }
    });
    watch.stop();
    return documents;
}

std::size_t statFloorPass(const std::string& root, Stopwatch& watch)
{
    watch.start();
    DIR* top = ::opendir(root.c_str());
    if (top == nullptr)
        throw BenchError("cannot list " + root);
    const std::size_t documents = statDocumentsBelow(top);
    ::closedir(top);
    watch.stop();
    return documents;
}

std::size_t readerPass(const Tree& tree, const std::vector<std::string>& paths, Stopwatch& watch)
{
    ReadTally tally;
    stratavue::psd::ReadBuffers buffers;
    watch.start();
    // Each result is destroyed before the next file is read, so freeing it is part of the time
    // measured.
    for (const std::string& path : paths)
        tally.add(stratavue::psd::readFile(path, buffers));
    watch.stop();
    return tally.check(tree, "reader");
}

std::size_t poolPass(const Tree& tree, const std::vector<std::string>& paths, Stopwatch& watch)
{
    ReadTally tally;
    watch.start();
    // The index is ignored, as the sums do not depend on the order of results. ReadTally has no
    // lock, so the callback must not run on two threads at once.
    stratavue::readDocuments(
        paths, [&tally](std::size_t, stratavue::psd::ReadResult&& result) { tally.add(result); });
    watch.stop();
    return tally.check(tree, "reader pool");
}

} // namespace bench
