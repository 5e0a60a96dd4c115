/*
 * Keeps one row per folder in an SQLite file, and lets a survey go on without it when the file
 * cannot be used. Opening checks the folder, brings the file to the current layout and prepares
 * four statements that the later calls share. Faults fall into two kinds: damage, for which the
 * file is renamed and a new one made, at most once in an open, and everything else, which ends in
 * a notice. After opening, m_state carries the outcome on: Damaged stops reads and writes,
 * ReadOnly stops writes alone.
 */
#include "index/survey_index.h"

#include "app/source_text.h"
#include "index/stored_record.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/storage.h"

#include <ctime>

#include <sqlite3.h>

namespace stratavue::index {

namespace {

// "Stvi" in PRAGMA application_id: an SQLite file of another program is not
// taken for an index.
constexpr int kApplicationId = 0x53747669;

// Steps from each older layout to the next, by the version they start from:
// an index of a layout with no way up to this build's is set aside and made
// anew. kSchemaVersion is the first layout, so there is none yet.
struct Migration {
    // The layout the step starts from; it leads to the one numbered one higher.
    int from;
    const char* sql;
};
// An array cannot be empty, so this entry only fills it: migrate passes over a null sql.
constexpr Migration kMigrations[] = { { 0, nullptr } };

// Paths are blobs, which SQLite compares byte by byte; the range search in foldersBelow rests on
// that. UNIQUE is also what the upsert's ON CONFLICT (path) needs. An INTEGER is signed, so
// checksums are cast on the way in and out.
const char* const kSchema = "CREATE TABLE folders ("
                            " id INTEGER PRIMARY KEY,"
                            " path BLOB NOT NULL UNIQUE,"
                            " checksum INTEGER NOT NULL,"
                            " documents BLOB NOT NULL)";

// What stops an open, and how: an index that can be set aside and made anew,
// or one that cannot be used at all.
struct Fault {
    // A Fault made with no values means success.
    enum Kind { None, Damaged, Unusable } kind = None;
    const char* reason = nullptr;
    std::string detail;
};

bool isDamage(int code)
{
    // With extended codes on, the low byte holds the primary code: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xFF is 11, SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The reason a person is given for an SQLite result code.
const char* reasonOf(int code)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
        return N_("it is not an SQLite file");
    case SQLITE_CORRUPT:
        return N_("its data are damaged");
    case SQLITE_FULL:
        return N_("the disk is full");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return N_("it cannot be written");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return N_("another program is writing it");
    default:
        return N_("it cannot be opened or written");
    }
}

Fault faultOf(sqlite3* db, int code)
{
    // The message is that of the latest call on db, so this must run before a ROLLBACK or close.
    // It is copied into detail and outlives the connection. Without a connection only the code's
    // general text is to be had.
    return { isDamage(code) ? Fault::Damaged : Fault::Unusable, reasonOf(code),
        db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code) };
}

// The one number a pragma or count gives.
int numberOf(sqlite3* db, const char* sql, int* code)
{
    sqlite3_stmt* statement = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // Also returned on failure, so callers must look at the code before they trust a 0.
    int value = 0;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(statement);
        // A row turns the code into SQLITE_OK. No row leaves SQLITE_DONE, which callers then treat
        // as a failure.
        if (*code == SQLITE_ROW) {
            value = sqlite3_column_int(statement, 0);
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

// Runs sql; the result code.
int run(sqlite3* db, const char* sql)
{
    // Runs every statement in sql up to the first error, so a migration step may hold several.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Makes the rows' table in a new, empty file; another program may be making it
// at the same moment, so it is looked for again inside the transaction.
Fault makeSchema(sqlite3* db)
{
    // Takes the write lock at once, so that nobody can add a table between the count and the
    // CREATE.
    int code = run(db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK)
        return faultOf(db, code);
    const int tables = numberOf(db, "SELECT count(*) FROM sqlite_schema", &code);
    // If another program got here first there is nothing to make, and the empty transaction is
    // simply committed.
    if (code == SQLITE_OK && tables == 0) {
        code = run(db, kSchema);
        // Both numbers are set in the table's own transaction. A file with the table but without
        // the id would be taken for another program's at the next open.
        if (code == SQLITE_OK)
            code = run(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        if (code == SQLITE_OK)
            code = run(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }
    if (code == SQLITE_OK)
        code = run(db, "COMMIT");
    if (code != SQLITE_OK) {
        // Taken before the ROLLBACK, which would replace SQLite's message.
        Fault fault = faultOf(db, code);
        run(db, "ROLLBACK");
        return fault;
    }
    return {};
}

// Brings an index of an older layout up to this build's, where there is a way.
Fault migrate(sqlite3* db, int version)
{
    // One layout at a time, each in its own transaction: if a later step fails, the file stays
    // whole at the layout reached, and the next open goes on from there.
    for (; version < kSchemaVersion; ++version) {
        const Migration* step = nullptr;
        for (const Migration& migration : kMigrations) {
            if (migration.from == version && migration.sql != nullptr)
                step = &migration;
        }
        // Reported as Damaged although the file may be sound, because that kind is what lets open
        // set it aside.
        if (step == nullptr)
            return { Fault::Damaged, N_("it was made by an older version of Stratavue"),
                "layout " + std::to_string(version) };
        int code = run(db, "BEGIN IMMEDIATE");
        if (code == SQLITE_OK)
            code = run(db, step->sql);
        // Committed together with the step, so the number always matches the tables.
        if (code == SQLITE_OK)
            code = run(db, ("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        if (code == SQLITE_OK)
            code = run(db, "COMMIT");
        if (code != SQLITE_OK) {
            Fault fault = faultOf(db, code);
            run(db, "ROLLBACK");
            return fault;
        }
    }
    return {};
}

// Opens the file as an index of this build's layout, made when new.
Fault openFile(const std::string& file, int busy_timeout_ms, sqlite3** opened)
{
    sqlite3* db = nullptr;
    // With NOMUTEX SQLite does not lock the connection itself: it must not be used by two threads
    // at once.
    int code = sqlite3_open_v2(file.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite wants a connection closed even when opening it failed. The fault is built before the
    // call, while the message can still be read.
    const auto fail = [&](Fault fault) {
        sqlite3_close(db);
        return fault;
    };
    if (code != SQLITE_OK)
        return fail(faultOf(db, code));
    sqlite3_extended_result_codes(db, 1);
    // Set ahead of the statements below, which may have to wait for another program's lock.
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // SQLite may open a write-protected file for reading only and still report success, so that is
    // asked for here.
    if (sqlite3_db_readonly(db, "main") == 1)
        return fail({ Fault::Unusable, N_("it cannot be written"), {} });
    // The first read of the file: whatever it holds is judged here.
    sqlite3_stmt* statement = nullptr;
    // Stepped by hand because the answer matters: when SQLite cannot change the mode it may give
    // the old one back without an error.
    code = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr);
    std::string mode;
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            // Copied, as the text belongs to the statement and is gone once that is finalized.
            mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    if (code != SQLITE_OK)
        return fail(faultOf(db, code));
    if (mode != "wal")
        return fail(
            { Fault::Unusable, N_("it cannot be opened or written"), "journal mode " + mode });
    // Writes in WAL mode stay whole at a crash of the program or the system; at
    // a crash of the system the last of them may be lost, which costs only a
    // read of those documents again.
    run(db, "PRAGMA synchronous = NORMAL");
    // Each number is read only if the one before it was, so code keeps the first failure.
    const int application = numberOf(db, "PRAGMA application_id", &code);
    const int version = code == SQLITE_OK ? numberOf(db, "PRAGMA user_version", &code) : 0;
    const int tables
        = code == SQLITE_OK ? numberOf(db, "SELECT count(*) FROM sqlite_schema", &code) : 0;
    if (code != SQLITE_OK)
        return fail(faultOf(db, code));
    Fault fault;
    if (application == 0 && version == 0 && tables == 0)
        fault = makeSchema(db);
    else if (application != kApplicationId)
        fault = { Fault::Damaged, N_("it is not a Stratavue index"), {} };
    else if (version > kSchemaVersion)
        fault = { Fault::Damaged, N_("it was made by a newer version of Stratavue"),
            "layout " + std::to_string(version) };
    else if (version < kSchemaVersion)
        fault = migrate(db, version);
    // On a fault *opened is left alone and the connection is closed; on success the caller owns
    // it.
    if (fault.kind != Fault::None)
        return fail(fault);
    *opened = db;
    return {};
}

std::string folderOf(const std::string& file)
{
    // "cache/index.sqlite" gives "cache", and a bare "index.sqlite" gives ".".
    const std::string_view name = platform::fileName(file);
    std::string folder = file.substr(0, file.size() - name.size());
    if (folder.empty())
        return ".";
    // A lone separator is the root folder and has to stay.
    if (folder.size() > 1)
        folder.pop_back();
    return folder;
}

// A name beside file for it to be set aside as: its own with the time.
std::string asideName(const std::string& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
#ifdef _WIN32
    // The two functions take their arguments in opposite order.
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    std::string aside = file + ".damaged-" + stamp;
    // Two files set aside within the same second would share a stamp; the later one gets "-2",
    // then "-3", until the name is free.
    for (int more = 2; platform::pathKind(aside) != platform::PathKind::Missing; ++more)
        aside = file + ".damaged-" + stamp + "-" + std::to_string(more);
    return aside;
}

// Renames the index and the files SQLite keeps beside it; the name it has now.
bool moveAside(const std::string& file, std::string& aside, std::string& why)
{
    aside = asideName(file);
    // SQLite finds these two by the main file's name. A log left behind would lie beside the new
    // index, and the old one would lack the writes still in it. Either may be absent, so failures
    // are ignored. The connection must be closed before this.
    for (const char* suffix : { "-wal", "-shm" })
        platform::renameFile(file + suffix, aside + suffix, nullptr);
    return platform::renameFile(file, aside, &why);
}

Notice damageNotice(const std::string& file, const Fault& fault, const std::string& aside)
{
    return { N_("the index %1 was damaged (%2): it was set aside as %3 and is made anew"), file,
        fault.reason, fault.detail, aside };
}

Notice unusableNotice(const std::string& file, const char* reason, const std::string& detail)
{
    return { N_("cannot use the index %1 (%2): surveying without it"), file, reason, detail, {} };
}

} // namespace

std::string defaultIndexFile()
{
    const std::string cache = platform::userCacheFolder();
    // An empty name means there is no place for an index, so callers need to test for it.
    if (cache.empty())
        return {};
#ifdef _WIN32
    return platform::joinPath(platform::joinPath(cache, "Stratavue"), "index.sqlite");
#else
    return platform::joinPath(platform::joinPath(cache, "stratavue"), "index.sqlite");
#endif
}

// Null comes with at least one notice, so the caller can go on without an index and say why.
std::unique_ptr<SurveyIndex> SurveyIndex::open(
    const std::string& file, const Options& options, std::vector<Notice>& notices)
{
    const std::string folder = folderOf(file);
    std::string why;
    if (options.make_folder && !platform::makeFolders(folder, &why)) {
        notices.push_back(unusableNotice(file, N_("its folder cannot be made"), why));
        return nullptr;
    }
    // With make_folder off nothing has made the folder, so it must exist already.
    if (platform::pathKind(folder) != platform::PathKind::Folder) {
        notices.push_back(unusableNotice(file, N_("its folder does not exist"), {}));
        return nullptr;
    }
    // Asked before the file is opened, because opening would already create it there.
    const platform::FileSystem file_system = platform::fileSystemOf(folder);
    if (file_system.network) {
        notices.push_back({ N_("the index %1 lies on a network file system (%2), where SQLite "
                               "cannot keep it whole: surveying without it"),
            file, nullptr, file_system.name, {} });
        return nullptr;
    }
    // Two passes at most: damage on the first renames the file and goes round again to make a new
    // one, and any fault on the second ends in null.
    for (int attempt = 0;; ++attempt) {
        sqlite3* db = nullptr;
        const Fault fault = openFile(file, options.busy_timeout_ms, &db);
        if (fault.kind == Fault::None) {
            // From here the index owns db, and its destructor closes it on every way out.
            std::unique_ptr<SurveyIndex> index(new SurveyIndex(db, file, options));
            if (index->prepare())
                return index;
            // Reached when the file's numbers fit this layout but its table does not, which
            // openFile cannot see.
            if (attempt == 0 && index->setAside(notices) && index->prepare())
                return index;
            notices.push_back(unusableNotice(file, reasonOf(SQLITE_CORRUPT), {}));
            return nullptr;
        }
        std::string aside;
        // The tests run in this order so that only a damaged file, and only on the first pass, is
        // ever renamed.
        if (fault.kind == Fault::Unusable || attempt > 0 || !moveAside(file, aside, why)) {
            notices.push_back(unusableNotice(file, fault.reason, fault.detail));
            return nullptr;
        }
        notices.push_back(damageNotice(file, fault, aside));
    }
}

SurveyIndex::SurveyIndex(sqlite3* db, std::string file, Options options)
    : m_db(db), m_file(std::move(file)), m_options(std::move(options))
{
}

SurveyIndex::~SurveyIndex()
{
    // Statements go first: sqlite3_close refuses while any is left. Null ones are harmless to
    // finalize.
    for (sqlite3_stmt* statement : { m_select, m_upsert, m_delete, m_below })
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

bool SurveyIndex::prepare()
{
    const auto make = [this](const char* sql, sqlite3_stmt** statement) {
        // Lets prepare run again on the same object: the earlier statement is released before its
        // pointer is overwritten.
        sqlite3_finalize(*statement);
        *statement = nullptr;
        const int code
            = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        return code == SQLITE_OK;
    };
    // A table of another shape than this layout's counts as damage.
    return make("SELECT checksum, documents FROM folders WHERE path = ?1", &m_select)
        && make("INSERT INTO folders (path, checksum, documents) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (path) DO UPDATE SET"
                " checksum = excluded.checksum, documents = excluded.documents",
            &m_upsert)
        && make("DELETE FROM folders WHERE path = ?1", &m_delete)
        && make("SELECT path FROM folders WHERE path = ?1 OR (path >= ?2 AND path < ?3)", &m_below);
}

bool SurveyIndex::damagedBy(int code)
{
    // Other codes, such as a busy database, leave the state alone. Damage is only noted here;
    // renaming the file is left to setAside.
    if (!isDamage(code))
        return false;
    m_state = State::Damaged;
    return true;
}

namespace {

void bindBytes(sqlite3_stmt* statement, int place, const std::string& bytes)
{
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so bytes must live until the
    // bindings are cleared, which each caller does before it returns. Places count from 1, columns
    // from 0.
    sqlite3_bind_blob64(statement, place, bytes.data(), bytes.size(), SQLITE_STATIC);
}

std::string bytesOf(sqlite3_stmt* statement, int column)
{
    // SQLite gives null for an empty blob, hence the test below. The data last only until the next
    // step or reset, so they are copied.
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

} // namespace

std::optional<StoredFolder> SurveyIndex::folder(const std::string& path)
{
    // No value can mean an unknown folder, a failed read or damage; only m_state tells the last
    // apart.
    if (m_state == State::Damaged)
        return std::nullopt;
    bindBytes(m_select, 1, path);
    std::optional<StoredFolder> stored;
    // One step is enough, since path is unique.
    const int code = sqlite3_step(m_select);
    if (code == SQLITE_ROW) {
        const auto checksum = static_cast<std::uint64_t>(sqlite3_column_int64(m_select, 0));
        stored.emplace();
        stored->record = bytesOf(m_select, 1);
        // One bad row condemns the whole index: its record is withheld and no later call reads or
        // writes.
        if (checksumOf(stored->record) != checksum) {
            m_state = State::Damaged;
            stored.reset();
        }
    } else if (code != SQLITE_DONE) {
        damagedBy(code);
    }
    // Ends the read, which would otherwise hold its view of the database open. The bindings still
    // point at the caller's path, so they go too.
    sqlite3_reset(m_select);
    sqlite3_clear_bindings(m_select);
    return stored;
}

std::vector<std::string> SurveyIndex::foldersBelow(const std::string& folder)
{
    std::vector<std::string> folders;
    if (m_state == State::Damaged)
        return folders;
    // Every path that starts with the folder and a separator sorts from that
    // prefix up to the prefix with the separator's next byte.
    const std::string first = folder + platform::kPathSeparator;
    // With "/" the next byte is "0". For "/a/b" the range runs from "/a/b/" up to "/a/b0":
    // "/a/b/c" lies inside, while "/a/b-x" sorts before it and "/a/bc" after. The folder itself is
    // matched by the first binding.
    const std::string end = folder + static_cast<char>(platform::kPathSeparator + 1);
    bindBytes(m_below, 1, folder);
    bindBytes(m_below, 2, first);
    bindBytes(m_below, 3, end);
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(m_below)) == SQLITE_ROW)
        folders.push_back(bytesOf(m_below, 0));
    // After an error the paths gathered so far are still returned, so the list may be short.
    if (code != SQLITE_DONE)
        damagedBy(code);
    sqlite3_reset(m_below);
    sqlite3_clear_bindings(m_below);
    return folders;
}

bool SurveyIndex::store(const std::vector<FolderUpdate>& updates, std::vector<Notice>& notices)
{
    // The notice was given when a write first failed, so later calls end quietly.
    if (m_state != State::Usable)
        return false;
    if (updates.empty())
        return true;
    // All updates go into one transaction and are kept or dropped together. Taking the write lock
    // now shows a competing writer before any work; on failure the loop stops at its first pass.
    int code = run(m_db, "BEGIN IMMEDIATE");
    std::size_t stored = 0;
    for (const FolderUpdate& update : updates) {
        if (code != SQLITE_OK)
            break;
        // An update without a record removes the folder's row. Both statements take the path in
        // place 1.
        sqlite3_stmt* statement = update.record ? m_upsert : m_delete;
        bindBytes(statement, 1, update.folder);
        if (update.record) {
            sqlite3_bind_int64(
                statement, 2, static_cast<sqlite3_int64>(checksumOf(*update.record)));
            bindBytes(statement, 3, *update.record);
        }
        code = sqlite3_step(statement);
        // SQLITE_DONE is success for a write. Mapping it here leaves code at SQLITE_OK or at the
        // first failure.
        if (code == SQLITE_DONE)
            code = SQLITE_OK;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        // Called with 1, 2, 3 and so on before the COMMIT, so folders already counted can still be
        // rolled back.
        if (code == SQLITE_OK && m_options.after_folder_stored)
            m_options.after_folder_stored(++stored);
    }
    if (code == SQLITE_OK)
        code = run(m_db, "COMMIT");
    if (code == SQLITE_OK)
        return true;
    // Code and message are saved first, as the ROLLBACK would replace them.
    const int failed = code;
    std::string detail = sqlite3_errmsg(m_db);
    // No transaction is open if BEGIN failed or SQLite has already rolled back by itself, as it
    // may on a full disk.
    if (sqlite3_get_autocommit(m_db) == 0)
        run(m_db, "ROLLBACK");
    // No notice here: setAside gives one when it deals with the damage.
    if (damagedBy(failed))
        return false;
    // Reading goes on while later stores return at once, so the notice appears only once.
    m_state = State::ReadOnly;
    const int primary = failed & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        notices.push_back({ N_("the index %1 is being written by another program: the survey "
                               "went on without storing in it"),
            m_file, nullptr, {}, {} });
    else
        notices.push_back({ N_("cannot write the index %1 (%2): the survey went on without "
                               "storing in it"),
            m_file, reasonOf(failed), std::move(detail), {} });
    return false;
}

bool SurveyIndex::setAside(std::vector<Notice>& notices)
{
    // Taken by address so that the members become null, which prepare relies on when it finalizes
    // them again.
    for (sqlite3_stmt** statement : { &m_select, &m_upsert, &m_delete, &m_below }) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    // Closed before the rename, since Windows does not normally let an open database file be
    // renamed.
    sqlite3_close(m_db);
    m_db = nullptr;
    std::string aside;
    std::string why;
    const bool moved = moveAside(m_file, aside, why);
    sqlite3* db = nullptr;
    // Opened only after the move, or the damaged file would be opened again. The new index starts
    // empty, so the old records are no longer found.
    if (moved && openFile(m_file, m_options.busy_timeout_ms, &db).kind == Fault::None) {
        m_db = db;
        m_state = State::Usable;
        notices.push_back(
            damageNotice(m_file, { Fault::Damaged, reasonOf(SQLITE_CORRUPT), {} }, aside));
        return prepare();
    }
    // Nothing more is asked of it: a closed database answers every call with
    // an error, which the damaged state keeps from being made.
    sqlite3_close(db);
    m_state = State::Damaged;
    notices.push_back(unusableNotice(m_file, reasonOf(SQLITE_CORRUPT), why));
    return false;
}

} // namespace stratavue::index
