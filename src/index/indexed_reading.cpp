/*
 * Answers a survey's documents from stored folder records where size, time and parts still match,
 * and gathers new records for folders that changed. Paths are split into runs of one folder, whose
 * stored record is fetched and matched by name; reading threads then try recall and call learn for
 * what they had to read. Once a folder's last document is handed over, its record is rebuilt if
 * needed and queued, and the queue is written in batches. Reading threads report a damaged record
 * through an atomic flag, which the surveying thread acts on at its next step. Storing, once
 * switched off, stays off, while recall goes on.
 */
#include "index/indexed_reading.h"

#include "platform/path.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

namespace stratavue::index {

namespace {

// A file written less than this long before the survey started may be written
// again within the same tick of its file system's clock (FAT's is two
// seconds) and keep its size and time: it is read again next time.
constexpr std::int64_t kSettleNs = 2'000'000'000;

// Rows wait for their transaction until this many bytes or folders wait, so
// that a write takes the index from others only briefly and seldom.
constexpr std::size_t kWaitingBytes = std::size_t { 8 } << 20;
// A folder to be removed adds no bytes to the queue, so the folders are counted as well.
constexpr std::size_t kWaitingFolders = 512;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The folder a path of the walk lies in: what the walk joined its name to.
std::string_view folderPart(std::string_view path)
{
    // For "a/b.psd" the name is "b.psd", which leaves "a/" and then "a"; a bare name gives an
    // empty folder. The result points into path and lasts no longer than it.
    const std::string_view name = platform::fileName(path);
    std::string_view folder = path.substr(0, path.size() - name.size());
    if (!folder.empty())
        folder.remove_suffix(1);
    return folder;
}

} // namespace

IndexedReading::IndexedReading(
    SurveyIndex& index, const psd::ReadOptions& options, std::vector<Notice>& notices)
    : m_index(index)
    , m_parts(readParts(options))
    , m_notices(notices)
    , m_started_ns(nowNanoseconds())
{
    m_storing = index.state() == SurveyIndex::State::Usable;
}

void IndexedReading::adding(std::size_t first, const std::vector<std::string>& paths)
{
    if (m_damaged.exchange(false))
        replaceDamaged();
    // Paths added together are mostly one folder's documents; each run of
    // paths in one folder is a folder of its own.
    std::size_t begin = 0;
    while (begin < paths.size()) {
        const std::string_view folder = folderPart(paths[begin]);
        // With first = 10 and the paths a/1, a/2, b/3, folder a starts at document 10 with two
        // documents and folder b at 12 with one.
        std::size_t end = begin + 1;
        while (end < paths.size() && folderPart(paths[end]) == folder)
            ++end;
        addFolder(first, paths, begin, end);
        begin = end;
    }
}

void IndexedReading::addFolder(
    std::size_t first, const std::vector<std::string>& paths, std::size_t begin, std::size_t end)
{
    auto folder = std::make_unique<Folder>();
    folder->first = first + begin;
    folder->key = platform::absolutePath(std::string(folderPart(paths[begin])));
    m_listed.insert(folder->key);
    // When the fetch shows the index damaged, the folder goes on with an empty record, so its
    // documents are all read.
    if (std::optional<StoredFolder> stored = m_index.folder(folder->key))
        folder->record = std::move(stored->record);
    else if (m_index.state() == SurveyIndex::State::Damaged)
        replaceDamaged();
    std::string_view record = folder->record;
    while (!record.empty()) {
        StoredEntry entry;
        if (!decodeEntry(record, entry)) {
            // The checksum held, so the record was written so: nothing of it is used.
            folder->entries.clear();
            break;
        }
        folder->entries.push_back(entry);
    }
    folder->documents.resize(end - begin);
    for (std::size_t at = begin; at < end; ++at) {
        const std::string_view name = platform::fileName(paths[at]);
        Document& document = folder->documents[at - begin];
        // Kept as an offset, not a view: names may move in memory as it grows.
        document.name_at = folder->names.size();
        document.name_size = name.size();
        folder->names.append(name);
    }
    // A folder's listing mostly comes in the order it came before, so each
    // document's entry is looked for where the last one's was, then by name.
    std::unordered_map<std::string_view, std::size_t> by_name;
    // With a, b, c stored and a, c listed, a is found at 0; position 1 then holds b, so the map
    // finds c at 2. Two of three entries matched, which sets some_gone.
    std::size_t next = 0;
    std::size_t matched = 0;
    for (Document& document : folder->documents) {
        const std::string_view name(folder->names.data() + document.name_at, document.name_size);
        std::size_t found = next;
        if (found >= folder->entries.size() || folder->entries[found].name != name) {
            if (by_name.empty()) {
                for (std::size_t k = 0; k < folder->entries.size(); ++k)
                    by_name.emplace(folder->entries[k].name, k);
            }
            const auto hit = by_name.find(name);
            found = hit == by_name.end() ? folder->entries.size() : hit->second;
        }
        if (found < folder->entries.size()) {
            document.stored = static_cast<std::ptrdiff_t>(found);
            ++matched;
            next = found + 1;
        }
    }
    folder->some_gone = matched < folder->entries.size();
    // The folder is filled before it is shared, so the lock covers just the insertion. Appending
    // keeps the folders ordered by first, which folderOf's binary search needs.
    std::lock_guard lock(m_mutex);
    m_folders.push_back(std::move(folder));
}

IndexedReading::Folder* IndexedReading::folderOf(std::size_t document)
{
    std::lock_guard lock(m_mutex);
    // With folders starting at 0, 3 and 7, document 5 stops at 7 and steps back to 3. The pointer
    // outlives changes to the deque, as the folders are held by unique_ptr, until handed removes
    // that folder.
    const auto after = std::upper_bound(m_folders.begin(), m_folders.end(), document,
        [](std::size_t number, const std::unique_ptr<Folder>& folder) {
            return number < folder->first;
        });
    return after == m_folders.begin() ? nullptr : std::prev(after)->get();
}

bool IndexedReading::recall(std::size_t number, const std::string& path,
    const std::optional<platform::FileStatus>& status, psd::ReadResult& result)
{
    Folder* folder = folderOf(number);
    if (folder == nullptr)
        return false;
    Document& document = folder->documents[number - folder->first];
    // Kept for learn, which stores the size and time from before the read: a change made during
    // the read then shows as a mismatch next time.
    document.status = status;
    // Set ahead of the checks, so that each early return below leaves the document marked as read.
    document.outcome = Outcome::Read;
    if (!document.status || document.stored < 0)
        return false;
    const StoredEntry& entry = folder->entries[static_cast<std::size_t>(document.stored)];
    if (!entry.settled || entry.size != document.status->size
        || entry.modified_ns != document.status->modified_ns)
        return false;
    // This may be a reading thread, which must not touch the index: it raises the flag and clears
    // the partly filled result, and the document is read instead.
    if (!decodeResult(entry.result, result)) {
        m_damaged = true;
        result = {};
        return false;
    }
    if (!serves(entry.parts, m_parts, result.ok())) {
        result = {};
        return false;
    }
    narrowResult(result, m_parts, path);
    document.outcome = Outcome::Recalled;
    m_unchanged.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void IndexedReading::learn(std::size_t number, const psd::ReadResult& result)
{
    m_read.fetch_add(1, std::memory_order_relaxed);
    Folder* folder = folderOf(number);
    if (folder == nullptr || !m_storing.load(std::memory_order_relaxed))
        return;
    Document& document = folder->documents[number - folder->first];
    if (!document.status)
        return;
    std::string bytes;
    encodeResult(result, bytes);
    StoredEntry entry;
    entry.name = std::string_view(folder->names.data() + document.name_at, document.name_size);
    entry.size = document.status->size;
    entry.modified_ns = document.status->modified_ns;
    entry.device = document.status->device;
    entry.file_id = document.status->file_id;
    entry.parts = m_parts;
    // With a start at 10 s, a file written at 8 s is settled and one written at 9 s is not; the
    // latter is stored, but recall refuses it.
    entry.settled = document.status->modified_ns + kSettleNs <= m_started_ns;
    entry.result = bytes;
    encodeEntry(entry, document.entry);
}

void IndexedReading::handed(std::size_t number)
{
    Folder* folder = folderOf(number);
    if (folder == nullptr || ++folder->handed < folder->documents.size())
        return;
    // Folders are handed over in order: this one is the oldest.
    finishFolder(*folder);
    std::lock_guard lock(m_mutex);
    m_folders.pop_front();
}

void IndexedReading::finishFolder(Folder& folder)
{
    if (m_damaged.exchange(false))
        replaceDamaged();
    if (!m_storing)
        return;
    bool changed = folder.some_gone;
    for (const Document& document : folder.documents) {
        // A document that was read but has no new entry still counts when it had a stored one,
        // since the old entry must go.
        if (document.outcome != Outcome::Recalled
            && (!document.entry.empty() || document.stored >= 0))
            changed = true;
    }
    if (!changed)
        return;
    std::string record;
    for (const Document& document : folder.documents) {
        // The stored bytes are copied as they are, so parts beyond what this survey asked for are
        // kept.
        if (document.outcome == Outcome::Recalled)
            record.append(folder.entries[static_cast<std::size_t>(document.stored)].bytes);
        else
            record.append(document.entry);
    }
    m_waiting_bytes += record.size();
    // No record means the folder's row is to be removed. The size is added above because the
    // record is moved from here.
    m_waiting.push_back({ std::move(folder.key),
        record.empty() ? std::nullopt : std::optional<std::string>(std::move(record)) });
    if (m_waiting_bytes >= kWaitingBytes || m_waiting.size() >= kWaitingFolders)
        flush();
}

void IndexedReading::walked(const std::string& top)
{
    if (!m_storing)
        return;
    for (std::string& folder : m_index.foldersBelow(platform::absolutePath(top))) {
        if (m_listed.count(folder) == 0)
            m_waiting.push_back({ std::move(folder), std::nullopt });
    }
    if (m_index.state() == SurveyIndex::State::Damaged)
        replaceDamaged();
}

void IndexedReading::finish()
{
    if (m_damaged.exchange(false))
        replaceDamaged();
    if (m_storing)
        flush();
}

void IndexedReading::flush()
{
    if (m_waiting.empty())
        return;
    if (m_index.store(m_waiting, m_notices)) {
        m_folders_stored += m_waiting.size();
    } else if (m_index.state() == SurveyIndex::State::Damaged) {
        replaceDamaged();
    } else {
        m_storing = false;
    }
    // Cleared after a failed write too: those rows are not tried again in this run.
    m_waiting.clear();
    m_waiting_bytes = 0;
}

void IndexedReading::replaceDamaged()
{
    m_waiting.clear();
    m_waiting_bytes = 0;
    if (!m_index.setAside(m_notices))
        m_storing = false;
}

IndexedReading::Changes IndexedReading::changes() const
{
    return { m_unchanged.load(), m_read.load(), m_folders_stored };
}

} // namespace stratavue::index
