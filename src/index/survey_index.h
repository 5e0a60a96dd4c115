#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The survey index: what surveys found, kept in an SQLite file so that the
// next survey reads again only what changed. Qt-free, for the survey command
// and the window alike; one SurveyIndex is used from one thread at a time.
namespace stratavue::index {

// Something the person is told about the index, as an English source text
// for translate() with %1 the index file, %2 the reason (an English source
// text too, with a technical detail in English after it, when there is one)
// and %3 the file a damaged index was set aside as.
struct Notice {
    const char* text = nullptr;
    std::string file;
    const char* reason = nullptr;
    std::string detail;
    std::string aside;
};

// The index file the window uses: index.sqlite in the per-user cache folder's
// stratavue (Stratavue on Windows); empty when the system names no cache folder.
std::string defaultIndexFile();

// The version of the file's layout this build reads and writes.
inline constexpr int kSchemaVersion = 1;

// One folder's row: its documents' record (see stored_record.h), as stored.
struct StoredFolder {
    std::string record;
};

// A change to a folder's row; no record removes the row.
struct FolderUpdate {
    std::string folder;
    std::optional<std::string> record;
};

class SurveyIndex final {
public:
    struct Options {
        // How long a write waits for another program's to end before it gives up.
        int busy_timeout_ms = 2000;
        // Whether the folder that holds the file is made when it is missing.
        bool make_folder = false;
        // For tests: called inside each write's transaction after every
        // folder stored, with the number stored so far in it.
        std::function<void(std::size_t)> after_folder_stored;
    };

    // Opens the index at file, made when absent, or sets aside one that is
    // damaged or of another layout and makes a new one; none when the index
    // cannot be used (a network file system, a folder that cannot be
    // written), with the reason in notices. notices also tells of an index
    // set aside.
    static std::unique_ptr<SurveyIndex> open(
        const std::string& file, const Options& options, std::vector<Notice>& notices);
    ~SurveyIndex();
    SurveyIndex(const SurveyIndex&) = delete;
    SurveyIndex& operator=(const SurveyIndex&) = delete;

    const std::string& file() const { return m_file; }

    // What ended the index's use: none while it answers and stores. Once the
    // index was found damaged it answers nothing more (it is set aside when
    // reopened); once a write failed it stores nothing more.
    enum class State { Usable, Damaged, ReadOnly };
    State state() const { return m_state; }

    // The row of folder (its path as the walk builds it, made absolute), none
    // when there is none, and none from a damaged index; a row whose checksum
    // does not hold marks the index damaged.
    std::optional<StoredFolder> folder(const std::string& path);

    // The folders with rows at or below folder.
    std::vector<std::string> foldersBelow(const std::string& folder);

    // Applies the updates in one transaction, so that a program killed on the
    // way leaves the rows as they were. false when the index is busy past the
    // wait, full, read-only or damaged; then nothing of them is stored, the
    // reason is in notices once, and nothing further will be.
    bool store(const std::vector<FolderUpdate>& updates, std::vector<Notice>& notices);

    // Ends the use of a damaged index: it is renamed aside and a new one made in
    // its place, which the next open() finds; true when that went well.
    bool setAside(std::vector<Notice>& notices);

private:
    SurveyIndex(sqlite3* db, std::string file, Options options);

    struct Statement;
    bool prepare();
    // Marks the index damaged when code says so; true when it does.
    bool damagedBy(int code);

    sqlite3* m_db;
    std::string m_file;
    Options m_options;
    State m_state = State::Usable;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_below = nullptr;
};

} // namespace stratavue::index
