// The survey index against fresh surveys: a tree changed in every way a tree
// changes, surveyed through the index after each change, must give what a
// survey without it gives; the index's faults (damaged, of another layout,
// locked, full, on a network file system, killed while writing) leave the
// survey right and are told once; a stored result narrowed to fewer parts is
// what a read of those parts gives.

#include "analysis/psd_reader.h"
#include "check.h"
#include "index/stored_record.h"
#include "index/survey_index.h"
#include "platform/path.h"
#include "platform/storage.h"
#include "psd_blocks.h"
#include "psd_writer.h"
#include "scratch_folder.h"
#include "survey/survey_command.h"
#include "survey/survey_messages.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace stratavue;
using check::ScratchFolder;
using testing::layer;
using testing::PsdSpec;
namespace fs = std::filesystem;

namespace {

// Holds what one run of the survey command gives: checkAgainstFresh compares all three fields, so
// a notice on stderr counts as much as a wrong row.
struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Calls the command inside the test's own process, catching both streams in memory. That is why a
// faked file system type, a file-size limit or a held lock set by a test reaches the survey. The
// program name is put in front here, so callers pass options and the folder alone.
Outcome runCommand(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "stratavue-survey");
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.status = survey::runSurvey(
        arguments, out, err, false, survey::Messages(), STRATAVUE_PROGRAM_FOLDER);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// The same survey through the index, then without it.
void checkAgainstFresh(const std::vector<std::string>& options, const std::string& index,
    const std::string& top, const std::string& context)
{
    std::vector<std::string> fresh = options;
    fresh.push_back(top);
    std::vector<std::string> indexed = options;
    indexed.insert(indexed.end(), { "--index", index, top });
    // The plain survey is not given the index path, so it reads the documents themselves and
    // serves as the reference. Nothing may change the tree between these two runs, or the outputs
    // would differ for a reason that is not the index.
    const Outcome expected = runCommand(fresh);
    const Outcome got = runCommand(indexed);
    CHECK_EQ(got.out, expected.out, context);
    CHECK_EQ(got.err, expected.err, context);
    CHECK_EQ(got.status, expected.status, context);
}

// Paths are kept as UTF-8 in plain strings throughout these tests. Going through u8path matters on
// Windows, where a narrow string would otherwise be read in the system's code page; every file
// operation on a test path should use this.
fs::path pathOf(const std::string& utf8)
{
    return fs::u8path(utf8);
}

// Documents are given times well in the past, as a tree surveyed again holds
// them; a file written just before a survey is read again every time.
fs::file_time_type past(int seconds)
{
    // A larger number is a later time: past(2) lies one second after past(1), both about thirty
    // days back.
    return fs::file_time_type::clock::now() - std::chrono::hours(24 * 30)
        + std::chrono::seconds(seconds);
}

// Counts the files written by put and putBytes over all tests of the process. Each write gets a
// time a second or more after the one before, so a document rewritten with the same size still
// differs from its stored entry by its time.
int g_written = 0;

// Makes missing parent folders, writes the document, and sets the time last, since writing would
// move the time to now and make the file a recent one.
void put(const std::string& path, const PsdSpec& spec)
{
    fs::create_directories(pathOf(path).parent_path());
    CHECK(testing::writePsdFile(path, spec));
    fs::last_write_time(pathOf(path), past(++g_written));
}

// Unlike put, this makes no folders, so the parent must exist. The stream is a temporary that
// closes at the end of its statement; were it still open when the time is set, a late flush could
// move the time again.
void putBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(pathOf(path), std::ios::binary) << bytes;
    fs::last_write_time(pathOf(path), past(++g_written));
}

// The layer names are the part that varies: a test tells two versions of a document apart by
// looking for these names in the survey's output.
PsdSpec named(const std::string& first, const std::string& second = "Ink")
{
    PsdSpec spec = testing::document(3, 64, 48,
        { layer(first), testing::group("Parts", { layer(second), layer("Hidden", true) }) });
    return spec;
}

// The path recorded for the link leads nowhere, so whether the link is found depends on a
// linked.png lying beside the document. A test can thus change the right answer without touching
// the document itself.
PsdSpec linked()
{
    testing::LayerSpec placed = layer("Placed");
    placed.extra_blocks = { { "8BIM", "SoLE", testing::Bytes(4, 0), 0 } };
    PsdSpec spec = testing::document(3, 32, 32, { placed });
    spec.section_blocks_after = { { "8BIM", "lnk2",
        testing::linkedFileItem("liFE", "linked.png", "file:///nowhere/linked.png", ""), 0 } };
    return spec;
}

// The set with details, fonts and links comes before the plain one, so the plain survey meets an
// index already filled by a request for more than it needs. Changing the order changes which
// stored results each set meets.
const std::vector<std::vector<std::string>> kOptionSets = {
    { "--format", "json", "--details", "--fonts", "--links" },
    {},
    { "--check", "live2d", "--format", "json" },
    { "--details", "--format", "csv" },
};

// Each call makes sixteen surveys: four option sets, two comparisons for each, and two runs in
// each comparison. The options go into the case name, so a failure reads like "nothing changed
// with --details --format csv, again".
void surveyEveryWay(const std::string& index, const std::string& top, const std::string& context)
{
    for (const std::vector<std::string>& options : kOptionSets) {
        std::string named_case = context + " with";
        for (const std::string& option : options)
            named_case += " " + option;
        // The first survey after a change stores it; the second answers from it.
        checkAgainstFresh(options, index, top, named_case);
        checkAgainstFresh(options, index, top, named_case + ", again");
    }
}

} // namespace

// One index lives through the whole list of changes, so each step is answered from what the
// earlier steps stored, and stale entries left by any of them would show up in a later comparison.
CORE_TEST(indexAnswersAsFreshSurveysOfATreeChangedEveryWay)
{
    ScratchFolder scratch;
    const std::string top = scratch.folder("tree");
    const std::string index = scratch.path() + "/index.sqlite";
    const auto at = [&](const std::string& relative) { return top + "/" + relative; };
    put(at("a/one.psd"), named("One"));
    put(at("a/two.psd"), named("Two"));
    put(at("a/b/three.psd"), named("Three", "Three"));
    put(at("c/four.psd"), named("Four"));
    // This document has to share a folder with the linked.png that a later change writes and
    // another removes; those steps test a link's state changing while the document keeps its size
    // and time.
    put(at("c/linking.psd"), linked());
    putBytes(at("c/notes.txt"), "not a document");

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The order is part of the test, since steps build on each other: a/five.psd is added, renamed
    // to a/six.psd, moved to c/six.psd, and at the end replaced by a folder of that name. The
    // first two entries change nothing; one fills the empty index and the other asks it again. A
    // new step must fit the tree as it stands at its place.
    const std::vector<Change> changes = {
        { "the first survey", [] {} },
        { "nothing changed", [] {} },
        { "a document rewritten", [&] { put(at("a/one.psd"), named("Rewritten", "More")); } },
        { "a document added", [&] { put(at("a/five.psd"), named("Five")); } },
        { "a document removed", [&] { fs::remove(pathOf(at("a/two.psd"))); } },
        { "a document renamed",
            [&] { fs::rename(pathOf(at("a/five.psd")), pathOf(at("a/six.psd"))); } },
        { "a document moved to another folder",
            [&] { fs::rename(pathOf(at("a/six.psd")), pathOf(at("c/six.psd"))); } },
        { "a folder added", [&] { put(at("d/e/seven.psd"), named("Seven")); } },
        { "a folder renamed", [&] { fs::rename(pathOf(at("d")), pathOf(at("f"))); } },
        { "a folder removed", [&] { fs::remove_all(pathOf(at("f"))); } },
        { "every document of a folder removed", [&] { fs::remove(pathOf(at("a/b/three.psd"))); } },
        { "a document made unreadable", [&] { putBytes(at("c/four.psd"), "8BPS but no more"); } },
        { "the unreadable document repaired", [&] { put(at("c/four.psd"), named("Four")); } },
        { "a linked file put beside the document that shows it",
            [&] { putBytes(at("c/linked.png"), "png"); } },
        { "the linked file gone again", [&] { fs::remove(pathOf(at("c/linked.png"))); } },
        { "a document whose name is in Japanese", [&] { put(at("a/日本語.psd"), named("名前")); } },
#ifndef _WIN32
        // POSIX names are bytes: one that is not UTF-8 is stored and found as it is.
        { "a document whose name is not UTF-8", [&] { put(at("a/caf\xe9.psd"), named("Cafe")); } },
#endif
        { "a document replaced by a folder of the same name",
            [&] {
                // The file must go first, because put could not create a folder where a file of
                // that name still stands.
                fs::remove(pathOf(at("c/six.psd")));
                put(at("c/six.psd/inner.psd"), named("Inner"));
            } },
    };
    for (const Change& change : changes) {
        change.make();
        surveyEveryWay(index, top, change.name);
    }
    // Every survey went through the index and none was told of it.
    const Outcome last = runCommand({ "--index", index, top });
    // The comparisons above show that stderr equals the plain survey's; this one looks for the
    // word itself, which a notice about the index would contain.
    CHECK(last.err.find("index") == std::string::npos);
}

// What the index keeps a document by: its path, size and time. A file written
// again behind a time set back is taken as unchanged (that is what the index
// answering means), unless it was written so shortly before the survey that a
// coarse clock could have hidden the write.
CORE_TEST(indexAnswersBySizeAndTimeAndReadsRecentFilesAgain)
{
    ScratchFolder scratch;
    const std::string top = scratch.folder("tree");
    const std::string index = scratch.path() + "/index.sqlite";
    const std::string old_file = top + "/old.psd";
    const std::string recent_file = top + "/recent.psd";
    put(old_file, named("Alpha"));
    // Written directly rather than with put, so this file keeps the present time and counts as
    // recent, while old.psd is dated a month back.
    CHECK(testing::writePsdFile(recent_file, named("Alpha")));
    const Outcome before = runCommand({ "--index", index, top });
    CHECK_EQ(before.status, 0, "first survey");

    // Alpha and Bravo both have five letters, so the new name does not alter the file's size, and
    // the saved time is put back after the write. By size and time alone, both files look
    // untouched.
    for (const std::string& file : { old_file, recent_file }) {
        const fs::file_time_type time = fs::last_write_time(pathOf(file));
        CHECK(testing::writePsdFile(file, named("Bravo")));
        fs::last_write_time(pathOf(file), time);
    }
    // Run after the rewrite, so its rows show what is on disk now, against which the indexed rows
    // are judged.
    const Outcome fresh = runCommand({ top });
    const Outcome indexed = runCommand({ "--index", index, top });
    // The old file's row is the stored one, the recent file's the one read now.
    // Rows start with the path, its separators the system's.
    const auto rowOf = [](const std::string& out, const std::string& name) {
        // Finds a row by the file name in its first column, the text before the first tab, and
        // returns the whole row. With no such row it returns an empty string, which makes a search
        // for a layer name in it fail.
        std::istringstream rows(out);
        for (std::string row; std::getline(rows, row);) {
            if (platform::fileName(std::string_view(row).substr(0, row.find('\t'))) == name)
                return row;
        }
        return std::string();
    };
    // Finding the old name shows that the row came from the index; the next check shows that the
    // file on disk did change, without which this one would prove nothing.
    CHECK(rowOf(indexed.out, "old.psd").find("Alpha") != std::string::npos);
    CHECK(rowOf(fresh.out, "old.psd").find("Bravo") != std::string::npos);
    CHECK_EQ(rowOf(indexed.out, "recent.psd"), rowOf(fresh.out, "recent.psd"), "recent file");
}

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(pathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one statement over a connection of its own, creating the database if the file does not
// exist. The connection is closed before the result is checked, so it holds no lock when the next
// survey opens the index.
void sql(const std::string& file, const std::string& statement)
{
    sqlite3* db = nullptr;
    CHECK(sqlite3_open(file.c_str(), &db) == SQLITE_OK);
    const int code = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    CHECK_EQ(code, SQLITE_OK, statement);
}

// The files set aside beside the index.
std::vector<std::string> asideFiles(const std::string& folder)
{
    // SQLite's companion files, ending in -wal and -shm, may be set aside along with the database.
    // They are left out, so that one index set aside counts as one.
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(folder))) {
        const std::string name = entry.path().filename().u8string();
        if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos
            && name.find("-shm") == std::string::npos)
            found.push_back(entry.path().u8string());
    }
    return found;
}

// The search moves on by one character after each hit, so overlapping hits count separately: "aa"
// is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

CORE_TEST(indexFaultsLeaveTheSurveyRightAndAreToldOnce)
{
    // One way for the index to go wrong, with what the survey is expected to do about it. The
    // default undo does nothing; a fault that leaves a lock, a limit or a faked setting in the
    // process must supply its own, or it would spill into the faults after it.
    struct Fault {
        const char* name;
        // Done to the index file between two surveys, before the second.
        std::function<void(const std::string& index, const std::string& top)> make;
        const char* told; // what the second survey says on stderr; none: nothing
        bool set_aside; // the index is renamed aside, with the bytes it had
        std::function<void()> undo = [] {};
    };
    // The share is a fraction of the present size: 0.5 keeps the first half and 0 leaves an empty
    // file.
    const auto truncateTo = [](const std::string& index, double share) {
        fs::resize_file(pathOf(index),
            static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(pathOf(index))) * share));
    };
    // The bounds are fractions of the file: in a file of 10000 bytes, 0.3 to 0.9 replaces offsets
    // 3000 to 8999 and spares the header. Each new byte depends on its offset alone, so the damage
    // is the same on each run. At offset 0 it is 'Z', where an SQLite file starts with 'S'.
    const auto overwrite = [](const std::string& index, double from, double to) {
        std::string bytes = readAll(index);
        for (std::size_t at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * from);
             at < static_cast<std::size_t>(static_cast<double>(bytes.size()) * to); ++at)
            bytes[at] = static_cast<char>(0x5A ^ (at * 7));
        std::ofstream(pathOf(index), std::ios::binary | std::ios::trunc) << bytes;
    };
    // A writer that holds the index for the whole of the second survey.
    sqlite3* holder = nullptr;
    const std::vector<Fault> faults = {
        { "truncated to half",
            [&](const std::string& index, const std::string&) { truncateTo(index, 0.5); },
            "was damaged", true },
        { "emptied", [&](const std::string& index, const std::string&) { truncateTo(index, 0); },
            nullptr, false },
        { "overwritten in the middle",
            [&](const std::string& index, const std::string&) { overwrite(index, 0.3, 0.9); },
            "was damaged", true },
        { "its header overwritten",
            [&](const std::string& index, const std::string&) { overwrite(index, 0, 0.02); },
            "it is not an SQLite file", true },
        { "a text file",
            [&](const std::string& index, const std::string&) {
                std::ofstream(pathOf(index), std::ios::trunc) << "notes\n";
            },
            "it is not an SQLite file", true },
        { "another program's SQLite file",
            [&](const std::string& index, const std::string&) {
                // The index is removed so that the statement creates a new database: a sound
                // SQLite file, but one whose only table is foreign to the index.
                fs::remove(pathOf(index));
                sql(index, "CREATE TABLE notes (text TEXT)");
            },
            "it is not a Stratavue index", true },
        { "of an older layout",
            [&](const std::string& index, const std::string&) {
                sql(index, "PRAGMA user_version = 0");
            },
            "older version", true },
        { "of a newer layout",
            [&](const std::string& index, const std::string&) {
                sql(index, "PRAGMA user_version = 99");
            },
            "newer version", true },
        { "locked by another writer",
            [&](const std::string& index, const std::string& top) {
                // The changed document gives the second survey something new to store; with
                // nothing to write, the lock might go unnoticed.
                put(top + "/a/one.psd", named("Changed"));
                CHECK(sqlite3_open(index.c_str(), &holder) == SQLITE_OK);
                // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first
                // change. The connection stays open until undo rolls back, so the lock spans both
                // surveys that follow.
                CHECK(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)
                    == SQLITE_OK);
            },
            "is being written by another program", false,
            [&] {
                sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(holder);
                holder = nullptr;
            } },
        { "on a network file system",
            [&](const std::string&, const std::string&) {
#ifdef _WIN32
                platform::fakeFileSystemType(4); // DRIVE_REMOTE
#else
                // The index file itself is left as it is; only the answer about its file system
                // changes. Undo passes std::nullopt to take the fake away again.
                platform::fakeFileSystemType(0x6969); // NFS_SUPER_MAGIC
#endif
            },
            "network file system", false, [] { platform::fakeFileSystemType(std::nullopt); } },
        { "in a folder that is gone",
            [&](const std::string& index, const std::string&) {
                // Takes the index's whole folder, not just the file. The folder is made again
                // further down, so that the closing surveys have a place to store their index.
                fs::remove_all(pathOf(index).parent_path());
            },
            "its folder does not exist", false },
#ifndef _WIN32
        // A file-size limit stands for a full disk: writes past it fail as
        // they do there.
        { "on a full disk",
            [&](const std::string&, const std::string& top) {
                // These names add 12 times 3000, or 36000 characters, to what the index must
                // store. The documents are written before the limit is set, because it holds for
                // every file the process writes.
                for (int big = 0; big < 12; ++big)
                    put(top + "/a/big" + std::to_string(big) + ".psd",
                        named(std::string(3000, 'x')));
                // By default this signal ends the process when a write passes the limit; ignored,
                // it lets the write fail with an error that SQLite can report.
                std::signal(SIGXFSZ, SIG_IGN);
                // Room for SQLite's shared memory beside the index (32 KiB),
                // not for the rows of those documents.
                const rlimit limit { 40000, RLIM_INFINITY };
                // Only the soft limit is lowered. The hard one stays unlimited, which lets undo
                // raise the soft limit again without special rights.
                CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
            },
            "cannot write the index", false,
            [] {
                const rlimit limit { RLIM_INFINITY, RLIM_INFINITY };
                setrlimit(RLIMIT_FSIZE, &limit);
            } },
#endif
    };
    // Each fault gets its own tree and index, so none starts from what an earlier one left on
    // disk.
    for (const Fault& fault : faults) {
        ScratchFolder scratch;
        const std::string top = scratch.folder("tree");
        const std::string folder = scratch.folder("cache");
        const std::string index = folder + "/index.sqlite";
        put(top + "/a/one.psd", named("One"));
        put(top + "/a/two.psd", named("Two"));
        put(top + "/b/three.psd", named("Three"));
        const std::vector<std::string> options = { "--format", "json", "--details" };
        std::vector<std::string> indexed = options;
        indexed.insert(indexed.end(), { "--index", index, top });
        std::vector<std::string> fresh = options;
        fresh.push_back(top);
        // This survey builds the index that the fault then damages, and it must be silent, so that
        // any message seen later comes from the fault.
        CHECK_EQ(runCommand(indexed).err, "", fault.name);

        fault.make(index, top);
        // Taken after the fault and before the next survey, which may rename the file or start a
        // new one. It is compared with the size of the file set aside; zero stands for an index
        // that is gone.
        const std::uintmax_t faulted_size
            = fs::exists(pathOf(index)) ? fs::file_size(pathOf(index)) : 0;
        // Computed after the fault, as some faults also change or add documents; a result from
        // before would not match the tree.
        const Outcome expected = runCommand(fresh);
        const Outcome got = runCommand(indexed);
        // Comes before the checks, so that the lock, the limit or the faked file system lasts no
        // longer than the two surveys that need it.
        fault.undo();
        CHECK_EQ(got.out, expected.out, fault.name);
        CHECK_EQ(got.status, expected.status, fault.name);
        // The emptied index takes this branch: SQLite accepts a file of zero bytes as a new, empty
        // database, so there is nothing to tell and nothing to set aside.
        if (fault.told == nullptr) {
            CHECK_EQ(got.err, expected.err, fault.name);
        } else {
            // The message must appear once, and the next check allows only one line on stderr, so
            // a fault met in several folders must still give a single line.
            CHECK_EQ(countOf(got.err, fault.told), std::size_t { 1 },
                fault.name + std::string(": ") + got.err);
            CHECK_EQ(countOf(got.err, "\n"), std::size_t { 1 },
                fault.name + std::string(": ") + got.err);
        }
        if (fs::exists(pathOf(folder))) {
            const std::vector<std::string> aside = asideFiles(folder);
            CHECK_EQ(aside.size(), std::size_t { fault.set_aside ? 1u : 0u }, fault.name);
            if (fault.set_aside)
                CHECK_EQ(fs::file_size(pathOf(aside.front())), faulted_size, fault.name);
        }
        // Told once: the next survey through the index is as without it, and says nothing.
        fs::create_directories(pathOf(folder));
        // This run's result is dropped, and the run after it is compared. The expected output
        // still holds, since undo does not touch the documents.
        runCommand(indexed);
        const Outcome after = runCommand(indexed);
        CHECK_EQ(after.out, expected.out, fault.name);
        CHECK_EQ(after.err, "", fault.name);
    }
}

#ifndef _WIN32
// A program killed while it writes leaves the index as its last whole
// transaction left it, which the next survey uses without a word.
CORE_TEST(indexOfASurveyKilledWhileWritingIsUsedAsItWas)
{
    ScratchFolder scratch;
    const std::string top = scratch.folder("tree");
    const std::string index = scratch.path() + "/index.sqlite";
    for (int folder = 0; folder < 4; ++folder)
        put(top + "/f" + std::to_string(folder) + "/doc.psd", named("Doc"));
    const std::vector<std::string> options = { "--details", "--index", index, top };
    CHECK_EQ(runCommand(options).err, "", "first survey");

    // The child must leave through _exit on both of its paths. A normal return would run the
    // destructor of its copy of the scratch folder and carry on with the test run in a second
    // process.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<index::Notice> notices;
        index::SurveyIndex::Options killing;
        // Ends the child as soon as the second folder is reported stored, while store is still at
        // work on four. Since _exit runs no destructors, the database is neither rolled back nor
        // closed, much as when a program is killed.
        killing.after_folder_stored = [](std::size_t stored) {
            if (stored == 2)
                _exit(9);
        };
        const auto opened = index::SurveyIndex::open(index, killing, notices);
        std::vector<index::FolderUpdate> updates;
        // The records are plainly wrong on purpose: if any of the interrupted write survived, it
        // could not be mistaken for what the first survey stored.
        for (int folder = 0; folder < 4; ++folder)
            updates.push_back({ top + "/f" + std::to_string(folder), std::string("garbage") });
        opened->store(updates, notices);
        _exit(0);
    }
    int status = 0;
    CHECK(waitpid(child, &status, 0) == child);
    // Status 9 comes only from the hook. Had store run to its end, the child would have left with
    // 0 and there would have been no interruption to test.
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 9);

    std::vector<index::Notice> notices;
    const auto reopened = index::SurveyIndex::open(index, {}, notices);
    CHECK(reopened != nullptr);
    CHECK(notices.empty());
    // The first folder in the list of updates must still hold its record from the first survey,
    // which shows that the unfinished transaction was dropped as a whole.
    const std::optional<index::StoredFolder> kept = reopened->folder(top + "/f0");
    CHECK(kept.has_value() && kept->record != "garbage");
    checkAgainstFresh({ "--details" }, index, top, "after the kill");
    CHECK(asideFiles(scratch.path()).empty());
}
#endif

namespace {

// Every field of a result, as text to compare.
std::string describe(const psd::ReadResult& result)
{
    // Optional values are written with their presence beside them, so an absent one differs from a
    // present zero: a missing resolution gives "00" and a resolution of 0 gives "01". A field
    // added to the result must be added here too, or the comparisons will not see it.
    std::ostringstream out;
    const psd::Document& document = result.document;
    out << result.header_read << ' ' << static_cast<int>(result.error) << ' ' << result.detail
        << ' ' << document.version << ' ' << document.channels << ' ' << document.width << 'x'
        << document.height << ' ' << document.depth << ' ' << document.color_mode << '\n';
    for (const psd::Layer& layer : document.layers)
        out << "layer " << layer.name << ' ' << layer.visible << '\n';
    // Without details the text ends here, so a result that wrongly kept its details after
    // narrowing has more lines and fails the comparison.
    if (!document.details)
        return out.str();
    const psd::DocumentDetails& details = *document.details;
    out << "details " << details.resolution.value_or(0) << details.resolution.has_value() << ' '
        << details.icc_profile.value_or("-") << details.icc_profile.has_value() << ' '
        << details.composite.value_or(false) << details.composite.has_value() << ' '
        << details.layer_count << ' ' << details.transparency << ' ' << details.file_size << ' '
        << details.modified.value_or(0) << details.modified.has_value() << ' '
        << static_cast<int>(details.problems) << '\n';
    for (const psd::LayerNode& node : details.tree)
        out << "node " << node.name << ' ' << node.depth << ' ' << static_cast<int>(node.kind)
            << node.visible << node.effective_visible << ' ' << static_cast<int>(node.opacity)
            << ' ' << static_cast<int>(node.fill_opacity) << ' ' << psd::blendModeText(node)
            << node.clipped << node.mask << node.vector_mask << node.empty << ' '
            << node.color_label << ' ' << node.id.value_or(0) << node.id.has_value() << '\n';
    for (const std::string& font : details.fonts)
        out << "font " << font << '\n';
    for (const psd::LinkedFile& link : details.links)
        out << "link " << link.name << ' ' << link.path << ' ' << link.found << ' '
            << link.relative_path << ' ' << link.full_path << '\n';
    return out.str();
}

// Turns a set of part bits into read options, the reverse of readParts. It lets a loop over plain
// numbers reach each combination of parts.
psd::ReadOptions optionsOf(std::uint8_t parts)
{
    psd::ReadOptions options;
    options.details = (parts & index::kDetailsPart) != 0;
    options.tree = (parts & index::kTreePart) != 0;
    options.fonts = (parts & index::kFontsPart) != 0;
    options.links = (parts & index::kLinksPart) != 0;
    return options;
}

} // namespace

// A stored result, read with every part, serves a read of fewer parts once
// narrowed: for every document of the corpus, the test writer's with fonts
// and links, and every choice of parts, it is what that read gives.
CORE_TEST(storedResultsNarrowedAreWhatReadsOfFewerPartsGive)
{
    ScratchFolder scratch;
    std::vector<std::string> files;
    const fs::path corpus = fs::u8path(STRATAVUE_CORPUS_FOLDER);
    // With no corpus folder the test still runs, on the two documents it writes itself.
    if (fs::is_directory(corpus)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
            const std::string name = entry.path().filename().u8string();
            // The length check keeps the subtraction from wrapping below zero for short names, and
            // passes over a file named just ".psd".
            if (name.size() > 4
                && (name.substr(name.size() - 4) == ".psd"
                    || name.substr(name.size() - 4) == ".psb"))
                files.push_back(entry.path().u8string());
        }
    }
    std::sort(files.begin(), files.end());
    PsdSpec texts = named("Text");
    texts.layers[0].extra_blocks = { { "8BIM", "TySh",
        testing::typeToolBlock(testing::engineData("Body-Regular", "Title-Bold")), 0 } };
    const std::string text_file = scratch.path() + "/texts.psd";
    const std::string linked_file = scratch.path() + "/linking.psd";
    CHECK(testing::writePsdFile(text_file, texts));
    CHECK(testing::writePsdFile(linked_file, linked()));
    // Lies beside linking.psd, so the whole read has a link that can be found.
    putBytes(scratch.path() + "/linked.png", "png");
    files.push_back(text_file);
    files.push_back(linked_file);

    // The set goes through options and back, so what is used here and for each smaller choice
    // below is the set that readParts makes of the options, not the raw number.
    const std::uint8_t every = index::readParts(optionsOf(0xF));
    std::size_t served = 0;
    for (const std::string& file : files) {
        const psd::ReadResult whole = psd::readFile(file, optionsOf(every));
        std::string bytes;
        index::encodeResult(whole, bytes);
        psd::ReadResult decoded;
        CHECK(index::decodeResult(bytes, decoded));
        // Narrowing to the full set must change nothing, so this compares encoding and decoding
        // with the original read before any part is taken away.
        index::narrowResult(decoded, every, file);
        CHECK_EQ(describe(decoded), describe(whole), file);
        for (std::uint8_t parts = 0; parts <= 0xF; ++parts) {
            const std::uint8_t wanted = index::readParts(optionsOf(parts));
            const psd::ReadResult read = psd::readFile(file, optionsOf(wanted));
            // A document that fails only for a part asked for serves no other.
            if (!whole.ok())
                CHECK_EQ(index::serves(every, wanted, whole.ok()), wanted == every, file);
            if (!index::serves(every, wanted, whole.ok()))
                continue;
            // Decoded afresh for each choice, because narrowing alters the result in place and
            // parts dropped for one choice would be missing for the next.
            psd::ReadResult narrowed;
            CHECK(index::decodeResult(bytes, narrowed));
            index::narrowResult(narrowed, wanted, file);
            CHECK_EQ(describe(narrowed), describe(read), file + " parts " + std::to_string(wanted));
            ++served;
        }
    }
    // Keeps the test from passing when serves refuses every combination and no narrowed result is
    // ever compared.
    CHECK(served > 0);
    // Two files are just those written above, so the corpus gave none. That passes on a
    // developer's machine but fails where CI is set, so that the missing corpus is noticed.
    if (files.size() == 2 && std::getenv("CI") != nullptr) // NOLINT(concurrency-mt-unsafe)
        check::fail(__FILE__, __LINE__, "no corpus at " STRATAVUE_CORPUS_FOLDER);
}

// A damaged record is told apart from a whole one, however it is cut.
CORE_TEST(damagedRecordsAreRefused)
{
    ScratchFolder scratch;
    const std::string file = scratch.path() + "/doc.psd";
    CHECK(testing::writePsdFile(file, named("One")));
    std::string bytes;
    index::encodeResult(psd::readFile(file, optionsOf(0xF)), bytes);
    psd::ReadResult result;
    CHECK(index::decodeResult(bytes, result));
    // One byte too many is refused as well: a record must be used up exactly, not merely start
    // with a whole result.
    CHECK(!index::decodeResult(bytes + "x", result));
    // Tries every shorter length, from the empty record to one lacking its last byte, so a cut
    // inside a number or a string is covered as well as one between fields.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        CHECK(!index::decodeResult(std::string_view(bytes).substr(0, cut), result));
    std::string record;
    index::StoredEntry entry;
    entry.name = "doc.psd";
    // The entry carries the encoded result as its payload, so the cuts below fall in the entry's
    // own fields as well as inside the result.
    entry.result = bytes;
    index::encodeEntry(entry, record);
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        std::string_view rest = std::string_view(record).substr(0, cut);
        index::StoredEntry taken;
        CHECK(!index::decodeEntry(rest, taken));
    }
    // Flips one bit and keeps the length. Such a change could still decode, so the checksum is
    // what has to tell the two records apart.
    std::string damaged = record;
    damaged[damaged.size() / 2] ^= 1;
    CHECK(index::checksumOf(record) != index::checksumOf(damaged));
}
