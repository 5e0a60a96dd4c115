#pragma once

#include "analysis/document_survey.h"
#include "index/stored_record.h"
#include "index/survey_index.h"
#include "platform/storage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace stratavue::index {

// A survey through an index: given to surveyDocuments or a DocumentReader as
// what it knows, it answers from the index for every document whose size and
// time are as stored, has the others read, and stores what changed in the
// index, a few folders to a transaction. What a survey gives is the same with
// it as without it.
//
// The index itself is asked and written only from the calls made on the
// surveying thread (adding, handed, walked, finish), as an SQLite connection
// wants; recall and learn, which a reader's threads may make, touch only the
// folders already fetched, under a lock of their own. Make it on the
// surveying thread, before the walk, and call finish() once every document
// was handed over.
class IndexedReading final : public KnownDocuments {
public:
    // Reads and stores what options ask for. Notices of the index go to notices.
    IndexedReading(
        SurveyIndex& index, const psd::ReadOptions& options, std::vector<Notice>& notices);

    // Stores what is left to store.
    void finish();

    // What the survey found changed against the index.
    struct Changes {
        std::size_t unchanged = 0; // documents answered from the index
        std::size_t read = 0; // documents read: new, changed, or not stored as asked
        std::size_t folders_stored = 0; // folders whose rows were written or removed
    };
    Changes changes() const;

    void adding(std::size_t first, const std::vector<std::string>& paths) override;
    bool recall(std::size_t document, const std::string& path,
        const std::optional<platform::FileStatus>& status, psd::ReadResult& result) override;
    void learn(std::size_t document, const psd::ReadResult& result) override;
    void handed(std::size_t document) override;
    // The folders below top whose rows name documents that the walk of top no
    // longer found go from the index.
    void walked(const std::string& top) override;

private:
    enum class Outcome : std::uint8_t { Pending, Recalled, Read };
    struct Document {
        std::size_t name_at = 0; // in the folder's names
        std::size_t name_size = 0;
        std::ptrdiff_t stored = -1; // the folder's entry of the same name
        std::optional<platform::FileStatus> status; // taken before the document was read
        Outcome outcome = Outcome::Pending;
        std::string entry; // the entry to store, when read
    };
    struct Folder {
        std::size_t first = 0; // the number of its first document
        std::string key; // its path made absolute, as the index names it
        std::string record; // the stored one, which entries look into
        std::vector<StoredEntry> entries;
        std::string names;
        std::vector<Document> documents;
        std::size_t handed = 0;
        bool some_gone = false; // a stored entry names no document listed
    };

    Folder* folderOf(std::size_t document);
    void addFolder(std::size_t first, const std::vector<std::string>& paths, std::size_t begin,
        std::size_t end);
    void finishFolder(Folder& folder);
    // Stores what waits; false when nothing more can be stored.
    void flush();
    // Sets a damaged index aside and goes on with a new one.
    void replaceDamaged();

    SurveyIndex& m_index;
    const std::uint8_t m_parts;
    std::vector<Notice>& m_notices;
    const std::int64_t m_started_ns;
    std::atomic<bool> m_storing { true };
    std::atomic<bool> m_damaged { false };
    std::mutex m_mutex; // guards m_folders; each document is the business of one thread at a time
    std::deque<std::unique_ptr<Folder>> m_folders;
    std::unordered_set<std::string> m_listed; // keys of the folders listed with documents
    std::vector<FolderUpdate> m_waiting;
    std::size_t m_waiting_bytes = 0;
    std::atomic<std::size_t> m_unchanged { 0 };
    std::atomic<std::size_t> m_read { 0 };
    std::size_t m_folders_stored = 0;
};

} // namespace stratavue::index
