// The directory walk against the file system's own listing: run on Linux and,
// in the Windows build, under Wine. What a system cannot make (links where
// Wine makes none, pipes on Windows, unreadable folders as root) is left out
// there with a note.

#include "analysis/directory_walk.h"
#include "check.h"
#include "platform/path.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace stratavue;
using check::ScratchFolder;

namespace {

// Kept as a string so that it joins with +. The expected paths are compared with the walk's
// character by character, so they have to use the same separator.
const std::string kSep(1, platform::kPathSeparator);

std::vector<WalkStep> walk(const std::string& top)
{
    std::vector<WalkStep> steps;
    walkDirectory(top, [&](const WalkStep& step) { steps.push_back(step); });
    return steps;
}

std::vector<std::string> pathsOf(const std::vector<WalkStep>& steps)
{
    std::vector<std::string> paths;
    for (const WalkStep& step : steps)
        paths.push_back(step.path);
    return paths;
}

// Drops the order, for checks that must hold however the file system lists its entries.
std::set<std::string> setOf(const std::vector<std::string>& names)
{
    return { names.begin(), names.end() };
}

// The pointer leads into steps and is valid only while that vector lives unchanged. Null means
// that the walk reported no such folder, which some cases expect.
const WalkStep* stepAt(const std::vector<WalkStep>& steps, const std::string& path)
{
    for (const WalkStep& step : steps) {
        if (step.path == path)
            return &step;
    }
    return nullptr;
}

// The names of a folder in the order the system lists them, through the
// standard library rather than the platform layer the walk uses.
std::vector<std::string> listingOf(const std::string& path)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(path)))
        names.push_back(entry.path().filename().u8string());
    return names;
}

// A symbolic link at link (relative to the scratch folder) to target, as
// written; false where the system makes none.
bool makeLink(const ScratchFolder& scratch, const std::string& target, const std::string& link,
    bool to_folder)
{
    // With an error code, a system that refuses links gives false here instead of ending the case
    // with an exception.
    std::error_code error;
    const fs::path at = fs::u8path(scratch.path()) / fs::u8path(link);
    if (to_folder)
        fs::create_directory_symlink(fs::u8path(target), at, error);
    else
        fs::create_symlink(fs::u8path(target), at, error);
    return !error;
}

// What the walk must report, built recursively from the real listings and
// from what the test knows it made; relative paths use '/'.
void expectedWalk(const std::string& path, const std::string& relative,
    const std::set<std::string>& real_folders, const std::set<std::string>& linked_folders,
    std::vector<WalkStep>* out)
{
    // The parent is added to out before the recursion adds its sub-folders, which gives the
    // top-down order the walk is compared with. Real and linked folders both go into folders, in
    // listing order.
    WalkStep step { path, {}, {} };
    for (const std::string& name : listingOf(path)) {
        const std::string entry = relative.empty() ? name : relative + "/" + name;
        const bool folder = real_folders.count(entry) > 0 || linked_folders.count(entry) > 0;
        (folder ? step.folders : step.files).push_back(name);
    }
    out->push_back(step);
    for (const std::string& name : std::vector<std::string>(step.folders)) {
        const std::string entry = relative.empty() ? name : relative + "/" + name;
        // Only real folders are entered. Following "loop", which points at its own folder, would
        // lead back to the same listing again and again.
        if (real_folders.count(entry) > 0)
            expectedWalk(path + kSep + name, entry, real_folders, linked_folders, out);
    }
}

} // namespace

// Compares the walk with expectedWalk first, then checks facts that do not rest on the listing, so
// that a mistake shared with listingOf would still show.
CORE_TEST(walksTopDownInListingOrder)
{
    const ScratchFolder scratch;
    const std::string top = scratch.path();
    // Made out of alphabetical order: whether the file system lists by
    // creation, its reverse or a hash, a sorting walk would almost surely differ.
    std::set<std::string> real_folders;
    for (const char* folder : { "zeta", "zeta/inner", "alpha", "mid", "empty", "mid/b", "mid/a" }) {
        scratch.folder(folder);
        real_folders.insert(folder);
    }
    std::set<std::string> files;
    for (const char* file : { "b.psd", "A.txt", "c", "zeta/z1.psd", "zeta/inner/i1.psd", "alpha/a1",
             "mid/m2", "mid/m1", "mid/a/deep.psd", "日本語/名前.psd" }) {
        scratch.write(file, "x");
    }
    // This folder comes into being only through the file written below it, so the loop over
    // folders has not recorded it.
    real_folders.insert("日本語");

    // Links to folders are folders that are never entered; every other link,
    // and a pipe, is a file.
    std::set<std::string> top_folders { "zeta", "alpha", "mid", "empty", "日本語" };
    std::set<std::string> top_files { "b.psd", "A.txt", "c" };
    std::set<std::string> linked_folders;
    const struct {
        const char* target;
        const char* link;
        bool to_folder;
    } links[] = {
        { "zeta", "link-to-zeta", true },
        { ".", "loop", true },
        { "..", "mid/up", true },
        { "b.psd", "link-to-file", false },
        { "missing-target", "broken", false },
    };
    bool linked = true;
    for (const auto& link : links) {
        // A link that could not be made stays out of the expected sets, and the others are still
        // tried, so the checks below fit whatever exists.
        if (!makeLink(scratch, link.target, link.link, link.to_folder)) {
            linked = false;
            continue;
        }
        const std::string name = link.link;
        if (link.to_folder)
            linked_folders.insert(name);
        // Only links directly in the start folder belong to its sets. "mid/up" contains a '/' and
        // is covered by the comparison with expectedWalk alone.
        if (name.find('/') == std::string::npos)
            (link.to_folder ? top_folders : top_files).insert(name);
    }
    if (!linked)
        std::printf("note: this system made no symbolic links; walks with them are not checked\n");
#ifndef _WIN32
    // Opening a pipe for reading would normally wait for a writer, so a walk that opened its
    // entries to classify them could hang here.
    CHECK(::mkfifo((top + "/pipe").c_str(), 0600) == 0);
    top_files.insert("pipe");
#endif

    std::vector<WalkStep> expected;
    expectedWalk(top, "", real_folders, linked_folders, &expected);
    const std::vector<WalkStep> steps = walk(top);

    CHECK_EQ(pathsOf(steps), pathsOf(expected), "folders in order");
    for (std::size_t index = 0; index < steps.size() && index < expected.size(); ++index) {
        CHECK_EQ(steps[index].folders, expected[index].folders, steps[index].path);
        CHECK_EQ(steps[index].files, expected[index].files, steps[index].path);
    }

    // The same facts stated without the help of the listing.
    const WalkStep* root = stepAt(steps, top);
    CHECK(root != nullptr);
    CHECK(setOf(root->folders) == top_folders);
    CHECK(setOf(root->files) == top_files);
    // Seven folders made by the loop and the Japanese one make eight; with the start that is nine
    // steps. An entered link would add more.
    CHECK_EQ(steps.size(), real_folders.size() + 1, "every real folder once, no link entered");
    CHECK_EQ(steps.front().path, top, "start first");
    const std::vector<std::string> paths = pathsOf(steps);
    // Gives the position of a folder in the walk, or paths.size() when it is missing.
    const auto at = [&](const std::string& relative) {
        return std::find(paths.begin(), paths.end(), top + kSep + relative) - paths.begin();
    };
    // This holds because "inner" is the only sub-folder of "zeta".
    CHECK_EQ(at("zeta" + kSep + "inner"), at("zeta") + 1, "a sub-folder right after its parent");
    // Whether a or b comes first is up to the file system, so the two steps after "mid" are
    // compared as a set. The link "mid/up" adds no step between them.
    CHECK(setOf({ paths.at(at("mid") + 1), paths.at(at("mid") + 2) })
        == setOf({ top + kSep + "mid" + kSep + "a", top + kSep + "mid" + kSep + "b" }));
    const WalkStep* japanese = stepAt(steps, top + kSep + "日本語");
    CHECK(japanese != nullptr);
    CHECK_EQ(japanese->files, std::vector<std::string> { "名前.psd" }, "names as UTF-8");
}

CORE_TEST(foldersThatCannotBeOpenedAreSkipped)
{
    const ScratchFolder scratch;
    const std::string top = scratch.path();
    for (const char* folder : { "first", "gone/below", "last" })
        scratch.folder(folder);

    // The folder disappears between its parent's listing and its own turn,
    // which fails its opening for every user, root included.
    std::vector<WalkStep> steps;
    // The start folder's step arrives before its sub-folders are opened, so removing "gone" here
    // leaves its name in a listing already taken. The step is stored afterwards and must still
    // name it.
    walkDirectory(top, [&](const WalkStep& step) {
        if (step.path == top)
            fs::remove_all(fs::u8path(top + kSep + "gone"));
        steps.push_back(step);
    });

    // "gone/below" vanishes with its parent, so neither adds a step.
    CHECK_EQ(steps.size(), static_cast<std::size_t>(3), "the start, first and last");
    CHECK(setOf(steps.front().folders).count("gone") == 1);
    CHECK(stepAt(steps, top + kSep + "first") != nullptr);
    CHECK(stepAt(steps, top + kSep + "last") != nullptr);
    CHECK(stepAt(steps, top + kSep + "gone") == nullptr);
}

CORE_TEST(unreadableFolderIsSkipped)
{
    const ScratchFolder scratch;
    const std::string top = scratch.path();
    scratch.folder("open");
    const std::string locked = scratch.folder("locked/inside");
    // The parent "locked" loses its permissions, not "inside", so the walk can see its name but
    // not list it.
    const fs::path locked_folder = fs::u8path(locked).parent_path();
    fs::permissions(locked_folder, fs::perms::none);
    // Declared after scratch and so destroyed before it: the permissions are back when
    // ScratchFolder removes the tree, even if a check throws.
    struct Restore {
        fs::path path;
        ~Restore() { fs::permissions(path, fs::perms::owner_all); }
    } restore { locked_folder };

    // Tries whether the missing permissions have any effect for this user. If the folder still
    // opens, skip() throws and the checks below do not run.
    std::error_code error;
    fs::directory_iterator probe(locked_folder, error);
    if (!error) {
        check::skip("a folder without permissions can still be listed here (as root, or on "
                    "Windows, where they only make files read-only); the skipping itself is "
                    "checked by foldersThatCannotBeOpenedAreSkipped");
    }

    const std::vector<WalkStep> steps = walk(top);
    CHECK_EQ(steps.size(), static_cast<std::size_t>(2), "the start and open");
    CHECK(setOf(steps.front().folders).count("locked") == 1);
    CHECK(stepAt(steps, top + kSep + "open") != nullptr);
    // As a start, the locked folder must give no step at all, not a step with empty lists.
    CHECK(walk(locked_folder.u8string()).empty());
}

// Each start here must produce no steps and no exception, since an exception would fail the case.
CORE_TEST(startThatCannotBeListedGivesNothing)
{
    const ScratchFolder scratch;
    scratch.write("file.psd", "x");
    // Without links that row falls back to the empty path, which has to give nothing as well.
    const bool linked = makeLink(scratch, "nowhere", "broken", false);
    const struct {
        const char* name;
        std::string start;
    } rows[] = {
        { "missing folder", scratch.path() + kSep + "no-such-folder" },
        { "a file", scratch.path() + kSep + "file.psd" },
        { "a path through a file", scratch.path() + kSep + "file.psd" + kSep + "below" },
        { "a broken link", linked ? scratch.path() + kSep + "broken" : std::string() },
        { "empty path", std::string() },
    };
    for (const auto& row : rows)
        CHECK_EQ(walk(row.start).size(), static_cast<std::size_t>(0), row.name);
}

// The start is kept as written and a separator is added before each name. With '/' as the
// separator, a start ending in "/" gives "//s" and one ending in "/." gives "/./s".
CORE_TEST(pathsAreJoinedWithoutNormalising)
{
    const ScratchFolder scratch;
    scratch.folder("s/t");
    const struct {
        const char* name;
        std::string suffix;
    } rows[] = {
        { "plain", "" },
        { "trailing separator doubles", kSep },
        { "dot component kept", kSep + "." },
    };
    for (const auto& row : rows) {
        const std::string start = scratch.path() + row.suffix;
        const std::vector<std::string> expected
            = { start, start + kSep + "s", start + kSep + "s" + kSep + "t" };
        CHECK_EQ(pathsOf(walk(start)), expected, row.name);
    }
}

// The third argument is asked whether to stop. With 0 it says yes before any step is stored, so
// the result must be empty; with 2 the walk ends after the start and "a", leaving "b" and below
// unreported.
CORE_TEST(stopsWhenAsked)
{
    const ScratchFolder scratch;
    scratch.folder("a/b/c/d");
    const std::string top = scratch.path();
    // Holds just enough paths for the largest stop_after; a larger value in the loop needs more
    // entries, or begin() + stop_after runs past the end.
    const std::vector<std::string> all = { top, top + kSep + "a" };
    for (const std::size_t stop_after : { 0u, 2u }) {
        std::vector<WalkStep> steps;
        walkDirectory(
            top, [&](const WalkStep& step) { steps.push_back(step); },
            [&] { return steps.size() >= stop_after; });
        CHECK_EQ(pathsOf(steps), std::vector<std::string>(all.begin(), all.begin() + stop_after),
            "stop after " + std::to_string(stop_after));
    }
}
