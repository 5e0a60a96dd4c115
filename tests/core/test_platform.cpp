// The platform layer and the walk built on it, on the system at hand: run on
// Linux and, in the Windows build, under Wine.

#include "analysis/directory_walk.h"
#include "check.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"
#include "scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace stratavue;
using check::ScratchFolder;

namespace {

// The result is cut to the count that readAt reports, so a read across the end of the file gives a
// short string and one past it an empty string. An empty optional stands for a failed read, which
// is not the same as zero bytes.
std::string readAll(platform::ReadOnlyFile& file, std::uint64_t offset, std::size_t n)
{
    std::string bytes(n, '\0');
    const std::optional<std::size_t> got = file.readAt(offset, bytes.data(), n);
    CHECK(got.has_value());
    bytes.resize(*got);
    return bytes;
}

} // namespace

CORE_TEST(pathHelpers)
{
    const std::string sep(1, platform::kPathSeparator);
    CHECK_EQ(platform::joinPath("a", "b.psd"), "a" + sep + "b.psd", "join");
    // A separator that already ends the first part is kept and another is added, so with '/' the
    // parts "a/" and "b" give "a//b".
    CHECK_EQ(platform::joinPath("a" + sep, "b"), "a" + sep + sep + "b", "never normalised");
    // The name is what follows the last separator, so a path without one is its own name and a
    // path ending in one has an empty name. On Windows both '/' and '\' separate, also mixed
    // within one path.
    const struct {
        const char* path;
        const char* name;
    } rows[] = {
        { "a/b/c.psd", "c.psd" },
        { "c.psd", "c.psd" },
        { "a/", "" },
        { "/日本/名前.psd", "名前.psd" },
#ifdef _WIN32
        { "C:\\a\\b.psd", "b.psd" },
        { "C:\\a/b\\c.psd", "c.psd" },
#endif
    };
    for (const auto& row : rows)
        CHECK_EQ(std::string(platform::fileName(row.path)), std::string(row.name), row.path);
}

CORE_TEST(readOnlyFile)
{
    const ScratchFolder scratch;
    const std::string content = "0123456789abcdef";
    // The name holds Japanese text and a space, so opening it also checks that a UTF-8 path
    // reaches the system intact.
    const std::string path = scratch.write("日本語 ファイル.psd", content);

    platform::ReadOnlyFile file;
    CHECK(file.open(path));
    CHECK_EQ(file.size(), static_cast<std::uint64_t>(16), "size");
    CHECK_EQ(readAll(file, 0, 4), std::string("0123"), "start");
    // Each read names its own offset, so the order of reads must not matter: this one jumps ahead,
    // and later ones don't depend on where it ended.
    CHECK_EQ(readAll(file, 10, 4), std::string("abcd"), "middle, after a later read");
    // Only 4 of the 100 bytes asked for lie before the end at 16. That is a short read, not an
    // error.
    CHECK_EQ(readAll(file, 12, 100), std::string("cdef"), "short at the end");
    CHECK_EQ(readAll(file, 16, 4), std::string(), "at the end");
    // An offset of 2^40 needs more than 32 bits. Cut to 32 bits it would become 0 and the read
    // would return "0123" in place of nothing.
    CHECK_EQ(
        readAll(file, static_cast<std::uint64_t>(1) << 40, 4), std::string(), "far past the end");

    // Held open, the file can still be written to, renamed and read by
    // others: Windows must open it sharing everything.
    {
        // u8path takes the bytes as UTF-8 on each system, where a plain narrow string on Windows
        // would go through the code page. Append mode matters too: the default mode would empty
        // the file.
        std::ofstream other(fs::u8path(path), std::ios::binary | std::ios::app);
        CHECK(other.good());
    }
    platform::ReadOnlyFile second;
    CHECK(second.open(path));

    // notFound covers more than a missing last part: a missing folder on the way and a file
    // standing where a folder should be count as well. A folder does exist, so opening it fails
    // with notFound false.
    const struct {
        const char* name;
        std::string path;
        const char* error_start;
        bool not_found;
    } failures[] = {
        { "missing", scratch.path() + "/nothing.psd", "cannot open the file: ", true },
        { "missing folder on the way", scratch.path() + "/no/such.psd",
            "cannot open the file: ", true },
        { "a file in place of a folder", path + "/such.psd", "cannot open the file: ", true },
        { "a folder", scratch.folder("folder.psd"), "", false },
    };
    for (const auto& row : failures) {
        platform::ReadOnlyFile bad;
        CHECK(!bad.open(row.path));
        CHECK(!bad.error().empty());
        // rfind with position 0 gives 0 only when the text starts with error_start. The empty
        // start in the folder row matches any text, so there only a non-empty error is asked for.
        CHECK_EQ(bad.error().rfind(row.error_start, 0), static_cast<std::size_t>(0), row.name);
        CHECK_EQ(bad.notFound(), row.not_found, row.name);
    }
}

// A batch opens each file as ReadOnlyFile::open does, with the same errors, and
// what it reads ahead is the start of the file. Rounds larger than the system's
// queue, a batch after a larger one and closing leave no file open.
CORE_TEST(fileBatch)
{
    const ScratchFolder scratch;
    // The long file is three heads long, so one head never covers it and the reads beyond the head
    // have bytes to find.
    constexpr std::size_t kHead = 4096;
    std::string long_content(3 * kHead, '\0');
    // The pattern repeats every 23 bytes, which does not divide 4096: byte 0 is 'a' but byte 4096
    // is 'c', as 4096 % 23 is 2. A read taken from the wrong block therefore shows up as different
    // text.
    for (std::size_t at = 0; at < long_content.size(); ++at)
        long_content[at] = static_cast<char>('a' + at % 23);
    // The order matters: the round of three below takes just the first three, which are regular
    // files, while the full rounds also meet a missing file and a folder.
    std::vector<std::string> paths = {
        scratch.write("長い.psd", long_content),
        scratch.write("short.psd", "short"),
        scratch.write("empty.psd", ""),
        scratch.path() + "/nothing.psd",
        scratch.folder("folder.psd"),
    };
#ifndef _WIN32
    // By default, opening a FIFO for reading waits until a writer comes, and here none does. Both
    // ways of opening must return on their own, or the test hangs.
    const std::string fifo = scratch.path() + "/fifo.psd";
    CHECK(::mkfifo(fifo.c_str(), 0600) == 0);
    paths.push_back(fifo);
#endif
    // Fills the list up to 21 paths with files of 0, 700, 1400 bytes and so on. The sizes fall on
    // both sides of kHead: copy 5 has 3500 bytes and copy 6 has 4200.
    for (int copy = 0; paths.size() < 21; ++copy)
        paths.push_back(scratch.write(std::to_string(copy) + ".psd", std::string(copy * 700, 'x')));
#ifdef __linux__
    // Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it
    // counts, but it does so in both counts, so the comparison still holds.
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openFiles();
#endif

    bool read_ahead = false;
    {
        // The batch lives in its own block so that its destructor has run before the descriptors
        // are counted again.
        platform::FileBatch batch;
        // One batch object serves rounds of 21, 3 and 21 paths. The small round must forget what
        // the large one held, and the last must grow again.
        for (const std::size_t count : { paths.size(), std::size_t { 3 }, paths.size() }) {
            const std::vector<std::string> some(paths.begin(), paths.begin() + count);
            batch.open(some, kHead);
            CHECK_EQ(batch.size(), count, "size");
            for (std::size_t at = 0; at < count; ++at) {
                // A file opened by itself is the yardstick: the batch must agree with it on
                // success, error text, notFound, size and content.
                platform::ReadOnlyFile alone;
                const bool opened = alone.open(some[at]);
                CHECK_EQ(batch.opened(at), opened, some[at]);
                CHECK_EQ(batch.file(at).error(), alone.error(), some[at]);
                CHECK_EQ(batch.file(at).notFound(), alone.notFound(), some[at]);
                const platform::ReadAhead read = batch.head(at);
                const std::string head(read.data, read.data + read.size);
                if (!opened) {
                    CHECK(head.empty());
                    continue;
                }
                CHECK_EQ(batch.file(at).size(), alone.size(), some[at]);
                // The minimum is taken in 64 bits because file sizes are. For the first three
                // paths it gives 4096, 5 and 0.
                const std::size_t expected = std::min<std::uint64_t>(kHead, alone.size());
                // A head comes whole or not at all. An empty one means that nothing was read
                // ahead, and the caller then reads the file itself.
                CHECK(head.empty() || head.size() == expected);
                // Stays true once any file has given a head. The checks of more() and the end of
                // the test use it to tell whether reading ahead works on this system.
                read_ahead = read_ahead || !head.empty();
                CHECK_EQ(std::string(head.begin(), head.end()),
                    head.empty() ? std::string() : readAll(alone, 0, expected), some[at]);
                CHECK_EQ(readAll(batch.file(at), kHead, 10), readAll(alone, kHead, 10), "reads on");
            }
            // Reads asked for together: some across the end of the file, one
            // wholly past it, and files left out.
            for (std::size_t at = 0; at < count; at += 2) {
                // The offset starts just below the head's end and moves with the index. Where the
                // FIFO is listed, the 4200-byte file has index 12, so its read starts at 4008 and
                // only 192 of the 200 bytes exist.
                if (batch.opened(at))
                    batch.ask(at, kHead - 100 + at, 200);
            }
            // ask() only notes a read; the results are looked up through more() after this call.
            batch.readAsked();
            for (std::size_t at = 0; at < count; ++at) {
                const platform::ReadAhead read = batch.more(at);
                const std::string more(read.data, read.data + read.size);
                // Odd indexes were never asked for, and files that failed to open have nothing to
                // give. If no head was ever read ahead, more() must be empty too.
                if (at % 2 == 1 || !batch.opened(at) || !read_ahead) {
                    CHECK(more.empty());
                    continue;
                }
                platform::ReadOnlyFile alone;
                CHECK(alone.open(some[at]));
                const std::string expected = readAll(alone, kHead - 100 + at, 200);
                // Nothing to read reads as not read ahead.
                CHECK_EQ(std::string(more.begin(), more.end()), expected, some[at]);
            }
        }
        // After an explicit close the same batch is opened once more, so both ways of letting go
        // of files are used: close() and the destructor.
        batch.close();
        CHECK_EQ(batch.size(), std::size_t { 0 }, "closed");
        batch.open(paths, kHead); // and closed by going
    }
#ifdef __linux__
    CHECK_EQ(openFiles(), before, "every file closed");
    // Without io_uring the files still open and compare equal, so this is reported as a skip and
    // not as a failure.
    if (!read_ahead)
        check::skip("the system refuses io_uring here, so the batch read nothing ahead");
#else
    // Off Linux the heads must all have been empty, which leaves the reading to each file's own
    // readAt.
    CHECK(!read_ahead);
#endif
}

CORE_TEST(listingAndKinds)
{
    const ScratchFolder scratch;
    scratch.write("a.psd", "x");
    scratch.write("名前.psd", "x");
    scratch.folder("sub");
    std::vector<platform::DirectoryEntry> entries;
    CHECK(platform::listDirectory(scratch.path(), &entries));
    // A set makes the comparison independent of the order in which the system lists the entries.
    std::set<std::pair<std::string, platform::EntryType>> seen;
    for (const platform::DirectoryEntry& entry : entries)
        seen.insert({ entry.name, entry.type });
    const std::set<std::pair<std::string, platform::EntryType>> expected = {
        { "a.psd", platform::EntryType::File },
        { "名前.psd", platform::EntryType::File },
        { "sub", platform::EntryType::Folder },
    };
    CHECK(seen == expected);
    // The set would swallow an entry listed twice, so the plain count is checked as well.
    CHECK_EQ(entries.size(), static_cast<std::size_t>(3), "no . or ..");

    std::vector<platform::DirectoryEntry> none;
    // A missing folder and a path that is a file both make the listing fail, as opposed to
    // succeeding with no entries.
    CHECK(!platform::listDirectory(scratch.path() + "/missing", &none));
    CHECK(!platform::listDirectory(scratch.path() + "/a.psd", &none));

    CHECK(platform::pathKind(scratch.path()) == platform::PathKind::Folder);
    CHECK(platform::pathKind(scratch.path() + "/a.psd") == platform::PathKind::NotFolder);
    CHECK(platform::pathKind(scratch.path() + "/missing") == platform::PathKind::Missing);
}

#ifdef _WIN32
// Junctions and links to folders are listed but never entered; Wine cannot
// make them, so the listing's attributes are classified here directly.
CORE_TEST(windowsEntryTypes)
{
    const unsigned long kFolder = 0x10; // FILE_ATTRIBUTE_DIRECTORY
    const unsigned long kReparse = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
    const unsigned long kDevice = 0x40; // FILE_ATTRIBUTE_DEVICE
    const unsigned long kSymlink = 0xA000000CUL;
    const unsigned long kJunction = 0xA0000003UL;
    const unsigned long kCloudFiles = 0x9000001AUL;
    const unsigned long kDeduplicated = 0x80000013UL;
    // Only a folder with the reparse flag and a link tag counts as a link to a folder. The flag
    // alone is not enough, since a cloud placeholder stays a folder, and a tag without the flag is
    // ignored. A link to a file counts as a file.
    const struct {
        const char* name;
        unsigned long attributes;
        unsigned long tag;
        platform::EntryType type;
    } rows[] = {
        { "plain file", 0x20, 0, platform::EntryType::File },
        { "plain folder", kFolder, 0, platform::EntryType::Folder },
        { "junction", kFolder | kReparse, kJunction, platform::EntryType::LinkToFolder },
        { "link to a folder", kFolder | kReparse, kSymlink, platform::EntryType::LinkToFolder },
        { "cloud placeholder folder", kFolder | kReparse, kCloudFiles,
            platform::EntryType::Folder },
        { "link to a file", kReparse, kSymlink, platform::EntryType::File },
        { "deduplicated file", kReparse, kDeduplicated, platform::EntryType::File },
        { "tag without the reparse flag", kFolder, kJunction, platform::EntryType::Folder },
        { "device", kDevice, 0, platform::EntryType::Other },
    };
    for (const auto& row : rows) {
        CHECK_EQ(static_cast<int>(platform::windowsEntryType(row.attributes, row.tag)),
            static_cast<int>(row.type), row.name);
    }
}
#endif

// The walk through the platform layer: top-down, every folder once, names as
// UTF-8, paths joined with the system's separator and openable as given, and
// links to folders listed but not entered.
CORE_TEST(walkThroughThePlatform)
{
    const ScratchFolder scratch;
    scratch.write("top.psd", "x");
    scratch.write("一/二/深い.psd", "x");
    scratch.write("一/b.psd", "x");
    scratch.write("c/d.psd", "x");

    bool linked = false;
    std::error_code error;
    // The overload with an error code is used because a system may refuse to make links, as
    // Windows does without the right to; the other overload would throw and end the test.
    fs::create_directory_symlink(
        fs::u8path(scratch.path()) / "c", fs::u8path(scratch.path()) / "link", error);
    linked = !error;

    std::vector<WalkStep> steps;
    // The step is passed by reference, so a copy is kept for the checks after the walk.
    walkDirectory(scratch.path(), [&](const WalkStep& step) { steps.push_back(step); });

    const std::string sep(1, platform::kPathSeparator);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    for (const WalkStep& step : steps) {
        folders.push_back(step.path);
        for (const std::string& name : step.files) {
            const std::string path = platform::joinPath(step.path, name);
            files.push_back(path);
            platform::ReadOnlyFile file;
            // The joined path is opened just as the walk gave it, with no conversion in between.
            CHECK_EQ(file.open(path), true, path);
        }
    }
    // Top-down: the start first, each folder before what is below it.
    CHECK_EQ(folders.front(), scratch.path(), "start first");
    // Gives a folder's index in the order of the walk, or folders.size() when it is absent, so a
    // missing 一 fails the comparison below.
    const auto at = [&](const std::string& relative) {
        return std::find(folders.begin(), folders.end(), scratch.path() + sep + relative)
            - folders.begin();
    };
    CHECK(at("一") < at("一" + sep + "二"));
    // Entering the link would make this five and would also list d.psd a second time.
    CHECK_EQ(folders.size(), static_cast<std::size_t>(4), "start, 一, 一/二, c; never the link");
    // The test does not fix the order among siblings, so both lists are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {
        scratch.path() + sep + "top.psd",
        scratch.path() + sep + "一" + sep + "二" + sep + "深い.psd",
        scratch.path() + sep + "一" + sep + "b.psd",
        scratch.path() + sep + "c" + sep + "d.psd",
    };
    std::sort(expected.begin(), expected.end());
    CHECK_EQ(files, expected, "every file once");
    if (linked) {
        // The first step is the start folder, and the link must be among its folders although no
        // step was made for it.
        const std::vector<std::string>& top_folders = steps.front().folders;
        CHECK(std::find(top_folders.begin(), top_folders.end(), "link") != top_folders.end());
    } else {
        std::printf(
            "note: this system made no symbolic link to a folder (%s); that part is skipped\n",
            error.message().c_str());
    }

    // A start folder that cannot be listed is skipped silently.
    std::size_t visited = 0;
    walkDirectory(scratch.path() + sep + "missing", [&](const WalkStep&) { ++visited; });
    CHECK_EQ(visited, static_cast<std::size_t>(0), "missing start");
}
