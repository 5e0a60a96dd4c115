#pragma once

#include "analysis/psd_reader.h"
#include "platform/storage.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// Documents a reading thread claims at once while reads come from the cache, and
// results the consumer takes at once. A batch's files are opened, read and closed
// in a few calls into the system whatever its size (psd::readFiles), so larger
// batches spread those calls thinner; beyond this many, results wait longer for
// their batch than the calls saved.
inline constexpr std::size_t kCachedBatch = 16;

// What a survey knows of documents before they are read: a survey index
// answers for those unchanged since it stored them, and learns what the others
// turn out to hold. Documents are numbered in walk order, from 0. adding,
// handed and walked come from the thread that surveys, so what stands behind
// them (an index, one connection to a database) needs no guard against other
// threads; surveyDocuments makes recall and learn there too, a DocumentReader
// on its reading threads.
class KnownDocuments {
public:
    KnownDocuments() = default;
    virtual ~KnownDocuments() = default;
    KnownDocuments(const KnownDocuments&) = delete;
    KnownDocuments& operator=(const KnownDocuments&) = delete;

    // As a folder's documents are found; the first of paths is document first.
    virtual void adding(std::size_t first, const std::vector<std::string>& paths) = 0;
    // After adding(), for each of its paths, with the file's status taken
    // before it would be read (none when it is no regular file or was gone):
    // fills result and returns true when the document needs no reading.
    virtual bool recall(std::size_t document, const std::string& path,
        const std::optional<platform::FileStatus>& status, psd::ReadResult& result)
        = 0;
    // As a document that was not recalled is handed over with what its read found.
    virtual void learn(std::size_t document, const psd::ReadResult& result) = 0;
    // Once the document was handed over, recalled or read.
    virtual void handed(std::size_t document) = 0;
    // Once the walk of top came to its end.
    virtual void walked(const std::string& top) = 0;
};

// Reads documents with the PSD reader from the moment their paths are known,
// and hands each result over on the owning thread in the order the paths were
// added. So a scan can read while it still walks the tree: on a cold disk or a
// file server each open costs a round trip, and those overlap the walk's own
// round trips instead of waiting for all of them.
//
// A few threads read ahead at once, and the owning thread reads as well while it
// waits; overlapping the waits is most of the speed-up on large trees. Only a
// bounded window of results waits to be consumed, so memory does not grow with
// the number of documents. threads = 0 starts a reader for each core but one,
// and more once reads are seen to wait (a read from the page cache is quick, one
// from a cold disk or a file server takes up to slow_read and more);
// threads = 1 reads on the owning thread alone; more starts that many readers.
//
// Call add() and consumeAll() from the thread that made the reader. Destroying
// it before consumeAll() has handed everything over reads nothing further and
// waits only for the reads under way.
class DocumentReader final {
public:
    explicit DocumentReader(std::size_t threads = 0,
        std::chrono::microseconds slow_read = std::chrono::milliseconds(1));
    // A reader of the default pool that reads what options ask for, and asks
    // known, when given, before reading each document; known must outlive it.
    explicit DocumentReader(psd::ReadOptions options, KnownDocuments* known = nullptr);
    ~DocumentReader();
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    // Queues paths for reading, after those added before.
    void add(std::vector<std::string> paths);

    // Hands the result of every document added to consume, with its position in
    // the order of adding; nothing can be added afterwards. should_stop, when
    // given, is asked before each result is handed over: once it says true, no
    // further document is read or handed over, and the call returns as soon as
    // the reads already under way have ended.
    void consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume,
        const std::function<bool()>& should_stop = {});

    // As consumeAll, while one other thread still adds paths: the results are
    // handed over as they come, until that thread has called endAdding() and
    // every document added was handed over.
    void consumeWhileAdded(const std::function<void(std::size_t, psd::ReadResult&&)>& consume);
    void endAdding();

    // In place of consumeAll, from the thread that adds: the result of the
    // next document in the order of adding, when it was read. With wait, it
    // waits for it (reading documents itself meanwhile) unless every document
    // added was handed over; without, it hands over only a result that is
    // ready, so that the caller can go on adding.
    bool next(psd::ReadResult& result, bool wait);

private:
    class Pool;
    std::unique_ptr<Pool> m_pool;
};

// One document a walk found.
struct FoundDocument {
    std::string file_name; // as the folder listing gives it
    std::string full_path; // as the walk builds it
};

// Which file names are documents: those ending in ".psd", exactly so unless
// ignore_case, and with include_psb those ending in ".psb" too.
struct DocumentNames {
    bool include_psb = false;
    bool ignore_case = false;

    bool match(std::string_view name) const;
};

// The names a walk passed over that a wider choice of names would take.
struct PassedOver {
    std::size_t psb = 0; // ending in ".psb", in any case
    std::size_t other_case = 0; // ending in ".psd" in another case: ".PSD", ".Psd"

    PassedOver& operator+=(const PassedOver& other)
    {
        psb += other.psb;
        other_case += other.other_case;
        return *this;
    }
};

// Walks top for documents, every file whose name names one (by default ending
// in ".psd", exactly so), appends them to documents in walk order, and adds each
// folder's documents to reader as soon as the folder is listed, so that they are
// read while the walk goes on. folder_walked, when given, is told of each folder
// after its documents were appended; should_stop is as walkDirectory's.
// passed_over, when given, counts the names that names did not take.
void findDocuments(const std::string& top, DocumentReader& reader,
    std::vector<FoundDocument>* documents,
    const std::function<void(const std::string& folder)>& folder_walked = {},
    const std::function<bool()>& should_stop = {}, const DocumentNames& names = {},
    PassedOver* passed_over = nullptr);

// As findDocuments, with the folders listed on threads of their own, as a
// ListedWalk lists them: a listing that the system is slow to give (a file
// server's, or a folder whose entries are not cached) then holds up those
// threads alone, and where every listing waits many are under way at once.
// Everything else happens on the calling thread as findDocuments does it, in
// walk order. While no listed folder waits there, waiting, when given, is
// called every few milliseconds, and should_stop is asked between folders and
// while waiting.
void findDocumentsListedAside(const std::string& top, DocumentReader& reader,
    std::vector<FoundDocument>* documents,
    const std::function<void(const std::string& folder)>& folder_walked,
    const std::function<bool()>& should_stop, const std::function<void()>& waiting,
    const DocumentNames& names = {}, PassedOver* passed_over = nullptr);

// The survey command's survey: walks each of tops in turn for the documents
// names takes, with the folders listed as findDocumentsListedAside lists them,
// and reads every document from the moment its folder is listed. Each goes to
// take with its result in walk order, as soon as it and every one before it
// are read, while the walk and the reading go on: found is how many the walk
// has found by then. take runs on the calling thread.
//
// With known, a document it recalls is not read: another thread walks and
// takes the status of each document, the calling thread asks known and hands
// recalled documents to take as it goes, and the readers read only the
// others. known is called on the calling thread alone.
void surveyDocuments(const std::vector<std::string>& tops, const psd::ReadOptions& options,
    const DocumentNames& names,
    const std::function<void(FoundDocument&&, psd::ReadResult&&, std::size_t found)>& take,
    KnownDocuments* known = nullptr);

// Reads every document of paths with a DocumentReader and hands each result to
// consume in the order of paths; the arguments are as DocumentReader's.
void readDocuments(std::vector<std::string> paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads = 0,
    const std::function<bool()>& should_stop = {},
    std::chrono::microseconds slow_read = std::chrono::milliseconds(1));

} // namespace stratavue
