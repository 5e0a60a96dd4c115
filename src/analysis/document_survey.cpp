#include "analysis/document_survey.h"

#include "analysis/directory_walk.h"
#include "platform/path.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace stratavue {

namespace {

// How far the readers may run ahead of the consumer. While the walk still adds
// paths nothing is consumed, so this is also how far the reading gets during the
// walk; a result waiting here holds little more than a header and a few names.
constexpr std::size_t kReadAhead = 1024;

// Readers in all once reads are seen to wait. A file server answers many calls
// at once, each a round trip away, so a document costs a few round trips
// divided by the reads in flight: this many keep a server's workers (and a
// disk's queue) busy. Those that wait cost a thread's stack each and nothing
// of the processor.
constexpr std::size_t kMaxReaders = 128;

// A single slow read proves little on a warm cache (a page fault, a core busy
// elsewhere), and more readers than cores slow a warm survey down. The pool grows
// only once this many reads, and one in kSlowShare of all, waited. A cold local
// disk mostly answers under the threshold, so only a small share of its reads
// wait; the share is set low enough that it still grows.
constexpr std::size_t kSlowReadsToGrow = 8;
constexpr std::size_t kSlowShare = 64;
// A disk behind a cache of its own (a virtual machine's, a controller's) answers
// most reads from that cache: hardly any waits for the slow time, but each waits
// far longer than a read from the page cache, and more readers still overlap
// those waits. So the pool also grows once half of the reads, judged after
// kReadsToJudge of them, took a kWaitShare-th of the slow time. Reads from the
// page cache rarely do: a few are held up by a page fault or a core busy
// elsewhere, never half.
constexpr std::size_t kWaitShare = 16;
constexpr std::size_t kReadsToJudge = 32;

} // namespace

class DocumentReader::Pool {
public:
    Pool(std::size_t threads, std::chrono::microseconds slow_read, psd::ReadOptions options,
        KnownDocuments* known)
        : m_slots(kReadAhead), m_slow_read(slow_read), m_options(options), m_known(known)
    {
        // Without a number given, the pool starts with a reader for each core but
        // one, since the owning thread reads as well while it waits, and grows
        // when reads wait. On a cached tree a thread more than there are cores
        // only adds switching.
        if (threads == 0) {
            const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
            m_first_readers = std::min<std::size_t>(cores - 1, 4);
            m_max_readers = kMaxReaders;
        } else {
            m_first_readers = m_max_readers = threads == 1 ? 0 : threads;
        }
    }

    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            endReading();
        }
        joinReaders();
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void add(std::vector<std::string> paths)
    {
        if (paths.empty())
            return;
        if (m_known != nullptr) {
            std::size_t first = 0;
            {
                std::lock_guard lock(m_mutex);
                first = m_added;
            }
            m_known->adding(first, paths);
        }
        std::size_t added = 0;
        {
            std::lock_guard lock(m_mutex);
            for (std::string& path : paths)
                m_queued.push_back(std::move(path));
            m_added += paths.size();
            added = m_added;
        }
        // Readers that ran out of paths go on; one wake-up per folder, not per
        // path. A consumer waiting for more may read them itself.
        m_room.notify_all();
        m_ready.notify_one();
        startReaders(added);
    }

    void endAdding()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        // Readers waiting for paths, and a consumer waiting for more, learn
        // that no more will come.
        m_room.notify_all();
        m_ready.notify_one();
    }

    void consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume,
        const std::function<bool()>& should_stop, bool adding_ended)
    {
        if (adding_ended)
            endAdding();
        Claim claim;
        std::vector<psd::ReadResult> taken;
        std::size_t next_taken = 0;
        for (std::size_t index = 0;; ++index) {
            if (should_stop && should_stop()) {
                // Nothing further is claimed; reads under way finish unused.
                std::lock_guard lock(m_mutex);
                endReading();
                break;
            }
            if (next_taken == taken.size()) {
                taken.clear();
                next_taken = 0;
                std::size_t added = 0;
                {
                    std::unique_lock lock(m_mutex);
                    while (!m_slots[index % kReadAhead].has_value()) {
                        if (m_closed && index >= m_added)
                            break;
                        // Reading documents of its own beats sleeping until a
                        // reader delivers this one: a wake-up per document costs
                        // about as much as reading one from the cache.
                        if (!m_queued.empty() && hasRoom())
                            readNext(lock, claim);
                        else
                            m_ready.wait(lock);
                    }
                    // Every result ready in order goes at once, so that the
                    // lock the readers share is taken once for all of them.
                    for (std::size_t at = index; at < m_added && taken.size() < kCachedBatch;
                         ++at) {
                        std::optional<psd::ReadResult>& slot = m_slots[at % kReadAhead];
                        if (!slot.has_value())
                            break;
                        taken.push_back(std::move(*slot));
                        slot.reset();
                    }
                    m_consumed += taken.size();
                    added = m_added;
                }
                if (taken.empty())
                    break; // every document added was handed over
                // Slots came free: the readers may go on. From the cache one
                // reader claims as many as a batch frees, and waking every
                // reader for each batch only adds switching; once reads wait,
                // each reader takes one, so all go.
                if (m_slow.load(std::memory_order_relaxed))
                    m_room.notify_all();
                else
                    m_room.notify_one();
                startReaders(added);
            }
            consume(index, std::move(taken[next_taken++]));
            if (m_known != nullptr)
                m_known->handed(index);
        }
        joinReaders();
    }

    bool next(psd::ReadResult& result, bool wait)
    {
        if (m_next_taken == m_next_results.size()) {
            m_next_results.clear();
            m_next_taken = 0;
            std::size_t added = 0;
            {
                std::unique_lock lock(m_mutex);
                while (!m_slots[m_consumed % kReadAhead].has_value()) {
                    if (!wait || m_consumed >= m_added)
                        return false;
                    // As consumeAll's consumer, it reads documents of its own
                    // rather than sleep until a reader delivers this one.
                    if (!m_queued.empty() && hasRoom())
                        readNext(lock, m_next_claim);
                    else
                        m_ready.wait(lock);
                }
                // As in consumeAll, every result ready in order goes at once.
                for (std::size_t at = m_consumed;
                     at < m_added && m_next_results.size() < kCachedBatch; ++at) {
                    std::optional<psd::ReadResult>& slot = m_slots[at % kReadAhead];
                    if (!slot.has_value())
                        break;
                    m_next_results.push_back(std::move(*slot));
                    slot.reset();
                }
                m_consumed += m_next_results.size();
                added = m_added;
            }
            if (m_slow.load(std::memory_order_relaxed))
                m_room.notify_all();
            else
                m_room.notify_one();
            startReaders(added);
        }
        result = std::move(m_next_results[m_next_taken++]);
        return true;
    }

private:
    // Starts readers up to the number the pool has now (more once reads wait),
    // but never more than there are documents. The thread that adds and the
    // one that consumes may both start them.
    void startReaders(std::size_t documents)
    {
        const std::size_t wanted = std::min(
            m_slow.load(std::memory_order_relaxed) ? m_max_readers : m_first_readers, documents);
        std::lock_guard lock(m_readers_mutex);
        while (m_readers.size() < wanted)
            m_readers.emplace_back([this] { work(); });
    }

    void work()
    {
        Claim claim;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock, [&] { return (!m_queued.empty() && hasRoom()) || finished(); });
            if (m_queued.empty())
                return;
            readNext(lock, claim);
        }
    }

    // Waits for every reader to end; those still waiting for room or for paths
    // learn that nothing is left to read.
    void joinReaders()
    {
        m_room.notify_all();
        std::vector<std::thread> readers;
        {
            std::lock_guard lock(m_readers_mutex);
            readers.swap(m_readers);
        }
        for (std::thread& reader : readers)
            reader.join();
    }

    // Nothing more will be added and every path has been claimed.
    bool finished() const { return m_closed && m_queued.empty(); }
    bool hasRoom() const { return m_claimed < m_consumed + kReadAhead; }

    // Claims nothing further. Called with the lock held.
    void endReading()
    {
        m_closed = true;
        m_queued.clear();
    }

    // A thread's documents claimed at once, with what it reads them into.
    struct Claim {
        psd::ReadBuffers buffers;
        std::vector<std::string> paths;
        std::vector<psd::ReadResult> results;
        bool batched = false; // a batch was read before
        // With known documents: those of paths that need reading, and their places.
        std::vector<std::string> unknown;
        std::vector<std::size_t> places;
        std::vector<psd::ReadResult> read;
    };

    // How many of a thread's reads were judged, and how many of those were slow
    // or waited.
    struct ReadTimes {
        std::size_t judged = 0;
        std::size_t slow = 0;
        std::size_t waiting = 0;
    };

    // Claims the next documents, reads them with the lock released and stores
    // them. From the cache a few are claimed at once: every thread takes the
    // same lock to claim and to store, and taking it for each document costs
    // as much as reading one when the threads meet there. Once reads wait, one
    // at a time spreads the documents over all readers.
    void readNext(std::unique_lock<std::mutex>& lock, Claim& claim)
    {
        const bool slow = m_slow.load(std::memory_order_relaxed);
        const std::size_t first = m_claimed;
        const std::size_t count = std::min({ slow ? std::size_t { 1 } : kCachedBatch,
            m_queued.size(), m_consumed + kReadAhead - first });
        claim.paths.clear();
        for (std::size_t taken = 0; taken < count; ++taken) {
            claim.paths.push_back(std::move(m_queued.front()));
            m_queued.pop_front();
        }
        m_claimed += count;
        lock.unlock();
        const ReadTimes times = m_known != nullptr ? readUnknown(slow, first, claim)
                                                   : readPaths(slow, claim.paths, claim);
        lock.lock();
        noteReadTimes(times);
        for (std::size_t at = 0; at < count; ++at)
            m_slots[(first + at) % kReadAhead] = std::move(claim.results[at]);
        // The consumer waits only for the oldest result it has not taken.
        if (first <= m_consumed && m_consumed < first + count)
            m_ready.notify_one();
    }

    // Asks known documents first, and reads only those it does not recall;
    // the first is document first.
    ReadTimes readUnknown(bool slow, std::size_t first, Claim& claim) const
    {
        claim.unknown.clear();
        claim.places.clear();
        claim.results.clear();
        claim.results.resize(claim.paths.size());
        for (std::size_t at = 0; at < claim.paths.size(); ++at) {
            const std::string& path = claim.paths[at];
            if (m_known->recall(first + at, path, platform::fileStatus(path), claim.results[at]))
                continue;
            claim.unknown.push_back(path);
            claim.places.push_back(at);
        }
        if (claim.unknown.empty())
            return {};
        std::swap(claim.results, claim.read);
        const ReadTimes times = readPaths(slow, claim.unknown, claim);
        std::swap(claim.results, claim.read);
        for (std::size_t k = 0; k < claim.places.size(); ++k) {
            const std::size_t at = claim.places[k];
            m_known->learn(first + at, claim.read[k]);
            claim.results[at] = std::move(claim.read[k]);
        }
        return times;
    }

    // Reads paths, appending their results to claim.results.
    ReadTimes readPaths(bool slow, const std::vector<std::string>& paths, Claim& claim) const
    {
        claim.results.clear();
        ReadTimes times;
        // A read from the cache is quick; one that waits for the disk or the
        // network takes far longer, and more readers overlap more of those
        // waits.
        const auto judge = [&](std::chrono::steady_clock::duration took) {
            ++times.judged;
            if (took >= m_slow_read)
                ++times.slow;
            if (took * kWaitShare >= m_slow_read)
                ++times.waiting;
        };
        if (slow) {
            // Once reads are seen to wait, they are asked for as suits a disk.
            for (const std::string& path : paths) {
                const auto begun = std::chrono::steady_clock::now();
                claim.results.push_back(
                    psd::readFile(path, claim.buffers, psd::ReadAccess::Waiting, m_options));
                judge(std::chrono::steady_clock::now() - begun);
            }
        } else {
            // The batch's files are opened together, so the batch is judged as
            // one read, by its share per document: a core taken away for a
            // moment holds up a whole batch, and must not count as many slow
            // reads. A thread's first batch also sets up its queue of requests
            // to the system, which alone takes as long as a read that waits,
            // so it is not judged.
            const auto begun = std::chrono::steady_clock::now();
            psd::readFiles(paths, claim.buffers, m_options, claim.results);
            if (claim.batched)
                judge((std::chrono::steady_clock::now() - begun) / paths.size());
            claim.batched = true;
        }
        return times;
    }

    // Counts a thread's reads in, and grows the pool once enough of all of them
    // were slow or waited. Called with the lock held.
    void noteReadTimes(const ReadTimes& times)
    {
        m_reads += times.judged;
        m_slow_reads += times.slow;
        m_waiting_reads += times.waiting;
        if ((m_slow_reads >= kSlowReadsToGrow && m_slow_reads * kSlowShare >= m_reads)
            || (m_reads >= kReadsToJudge && m_waiting_reads * 2 >= m_reads))
            m_slow.store(true, std::memory_order_relaxed);
    }

    std::vector<std::optional<psd::ReadResult>> m_slots;
    const std::chrono::microseconds m_slow_read;
    const psd::ReadOptions m_options;
    KnownDocuments* const m_known;
    // What next() reads into, and the results it took and has not handed over.
    Claim m_next_claim;
    std::vector<psd::ReadResult> m_next_results;
    std::size_t m_next_taken = 0;
    std::size_t m_first_readers = 0;
    std::size_t m_max_readers = 0;
    std::atomic<bool> m_slow { false };
    std::mutex m_readers_mutex;
    std::vector<std::thread> m_readers;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::deque<std::string> m_queued; // added and not yet claimed, in order
    bool m_closed = false; // nothing more is added
    std::size_t m_added = 0;
    std::size_t m_claimed = 0;
    std::size_t m_consumed = 0;
    std::size_t m_reads = 0; // finished, for telling stray slow reads from a slow disk
    std::size_t m_slow_reads = 0;
    std::size_t m_waiting_reads = 0;
};

DocumentReader::DocumentReader(std::size_t threads, std::chrono::microseconds slow_read)
    : m_pool(std::make_unique<Pool>(threads, slow_read, psd::ReadOptions {}, nullptr))
{
}

DocumentReader::DocumentReader(psd::ReadOptions options, KnownDocuments* known)
    : m_pool(std::make_unique<Pool>(0, std::chrono::milliseconds(1), options, known))
{
}

DocumentReader::~DocumentReader() = default;

void DocumentReader::add(std::vector<std::string> paths)
{
    m_pool->add(std::move(paths));
}

void DocumentReader::consumeAll(const std::function<void(std::size_t, psd::ReadResult&&)>& consume,
    const std::function<bool()>& should_stop)
{
    m_pool->consumeAll(consume, should_stop, true);
}

void DocumentReader::consumeWhileAdded(
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume)
{
    m_pool->consumeAll(consume, {}, false);
}

void DocumentReader::endAdding()
{
    m_pool->endAdding();
}

bool DocumentReader::next(psd::ReadResult& result, bool wait)
{
    return m_pool->next(result, wait);
}

bool DocumentNames::match(std::string_view name) const
{
    const auto endsWith = [&](std::string_view ending) {
        if (name.size() < ending.size())
            return false;
        const std::string_view end = name.substr(name.size() - ending.size());
        if (!ignore_case)
            return end == ending;
        return std::equal(end.begin(), end.end(), ending.begin(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return endsWith(".psd") || (include_psb && endsWith(".psb"));
}

namespace {

// One listed folder's documents, in listing order.
struct ListedFolder {
    std::string path;
    std::vector<FoundDocument> documents;
    PassedOver passed_over;
};

// What a name that names did not take would be taken as.
void countPassedOver(std::string_view name, PassedOver& passed_over)
{
    static constexpr DocumentNames kEvery { true, true };
    if (!kEvery.match(name))
        return;
    if (DocumentNames { false, true }.match(name))
        ++passed_over.other_case;
    else
        ++passed_over.psb;
}

// The names are taken over from the step, which the walk has no further use
// for, rather than copied: a string for every document of a tree.
ListedFolder documentsOf(WalkStep&& step, const DocumentNames& names)
{
    ListedFolder folder { std::move(step.path), {}, {} };
    // Made at its size: a folder of a few documents among many other files
    // sets aside room for the documents only.
    folder.documents.reserve(static_cast<std::size_t>(std::count_if(step.files.begin(),
        step.files.end(), [&names](const std::string& name) { return names.match(name); })));
    for (std::string& name : step.files) {
        if (!names.match(name)) {
            countPassedOver(name, folder.passed_over);
            continue;
        }
        std::string full_path = platform::joinPath(folder.path, name);
        folder.documents.push_back({ std::move(name), std::move(full_path) });
    }
    return folder;
}

// Appends a listed folder's documents and has them read.
void takeFolder(ListedFolder&& folder, DocumentReader& reader,
    std::vector<FoundDocument>* documents,
    const std::function<void(const std::string& folder)>& folder_walked, PassedOver* passed_over)
{
    if (passed_over != nullptr)
        *passed_over += folder.passed_over;
    std::vector<std::string> paths;
    paths.reserve(folder.documents.size());
    for (FoundDocument& document : folder.documents) {
        paths.push_back(document.full_path);
        documents->push_back(std::move(document));
    }
    reader.add(std::move(paths));
    if (folder_walked)
        folder_walked(folder.path);
}

// How long the calling thread waits for a listed folder before it calls
// waiting(): short enough that a window's event loop, turned from there,
// answers without a noticeable pause.
constexpr auto kListingWait = std::chrono::milliseconds(10);

} // namespace

void findDocuments(const std::string& top, DocumentReader& reader,
    std::vector<FoundDocument>* documents,
    const std::function<void(const std::string& folder)>& folder_walked,
    const std::function<bool()>& should_stop, const DocumentNames& names, PassedOver* passed_over)
{
    walkDirectory(
        top,
        [&](WalkStep&& step) {
            takeFolder(
                documentsOf(std::move(step), names), reader, documents, folder_walked, passed_over);
        },
        should_stop);
}

void findDocumentsListedAside(const std::string& top, DocumentReader& reader,
    std::vector<FoundDocument>* documents,
    const std::function<void(const std::string& folder)>& folder_walked,
    const std::function<bool()>& should_stop, const std::function<void()>& waiting,
    const DocumentNames& names, PassedOver* passed_over)
{
    // Once stopped, the walk ends at once, as if it had gone no further; a
    // listing still under way ends on its own.
    ListedWalk walk(top);
    WalkStep step;
    while (!(should_stop && should_stop())) {
        const ListedWalk::Next next = walk.next(step, kListingWait);
        if (next == ListedWalk::Next::Done)
            return;
        if (next == ListedWalk::Next::Waiting) {
            if (waiting)
                waiting();
            continue;
        }
        takeFolder(
            documentsOf(std::move(step), names), reader, documents, folder_walked, passed_over);
    }
}

namespace {

// surveyDocuments with known documents. Handing a document from one thread to
// another costs more than answering it from what is known, so documents go
// between threads a folder at a time: a walker lists the tree and takes each
// document's status, the calling thread answers what known recalls, and the
// readers read only the rest. One thread asks known, so known needs no guard.
void surveyKnownDocuments(const std::vector<std::string>& tops, const psd::ReadOptions& options,
    const DocumentNames& names,
    const std::function<void(FoundDocument&&, psd::ReadResult&&, std::size_t found)>& take,
    KnownDocuments& known)
{
    // A folder as the walker hands it over, or the end of a top's walk.
    struct Walked {
        std::size_t top = 0;
        bool top_walked = false;
        ListedFolder folder;
        bool claimed = false; // a thread takes the statuses of its documents
        bool statted = false; // and has taken them
        std::vector<std::optional<platform::FileStatus>> statuses;
    };
    std::mutex mutex;
    std::condition_variable walked_more;
    std::condition_variable taken_more;
    // Walked and not yet answered, in walk order. A thread that takes statuses
    // holds on to its item while others come and go: a deque keeps it in place.
    std::deque<Walked> walked;
    std::size_t walked_documents = 0; // in walked: the walker keeps to a window of them
    bool walk_ended = false;
    bool given_up = false; // take threw: the walker stops
    std::exception_ptr failure;
    // Takes the statuses of the oldest folder whose statuses no thread took;
    // false when there is none. Called with the lock held, which it lets go
    // meanwhile. The walker and the calling thread both take them, whichever
    // has nothing else to do: taking them is most of the work.
    const auto takeStatuses = [&](std::unique_lock<std::mutex>& lock) {
        const auto unclaimed = std::find_if(
            walked.begin(), walked.end(), [](const Walked& item) { return !item.claimed; });
        if (unclaimed == walked.end())
            return false;
        Walked& item = *unclaimed;
        item.claimed = true;
        lock.unlock();
        std::vector<std::string> file_names;
        file_names.reserve(item.folder.documents.size());
        for (const FoundDocument& document : item.folder.documents)
            file_names.push_back(document.file_name);
        std::vector<std::optional<platform::FileStatus>> statuses
            = platform::fileStatuses(item.folder.path, file_names);
        lock.lock();
        item.statuses = std::move(statuses);
        item.statted = true;
        walked_more.notify_one();
        return true;
    };
    const auto handOver = [&](Walked&& item) {
        std::unique_lock lock(mutex);
        while (walked_documents >= kReadAhead && !given_up) {
            if (!takeStatuses(lock))
                taken_more.wait(lock);
        }
        walked_documents += item.folder.documents.size();
        walked.push_back(std::move(item));
        walked_more.notify_one();
        return !given_up;
    };
    std::thread walker([&] {
        try {
            WalkStep step;
            for (std::size_t top = 0; top < tops.size(); ++top) {
                ListedWalk walk(tops[top]);
                for (;;) {
                    const ListedWalk::Next next = walk.next(step, kListingWait);
                    if (next == ListedWalk::Next::Done)
                        break;
                    if (next == ListedWalk::Next::Waiting)
                        continue;
                    Walked item;
                    item.folder = documentsOf(std::move(step), names);
                    if (item.folder.documents.empty())
                        continue;
                    if (!handOver(std::move(item)))
                        return;
                }
                Walked end;
                end.top = top;
                end.top_walked = true;
                end.claimed = end.statted = true;
                if (!handOver(std::move(end)))
                    return;
            }
            std::unique_lock lock(mutex);
            while (!given_up && takeStatuses(lock)) { }
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        walk_ended = true;
        walked_more.notify_one();
    });

    DocumentReader reader(options);
    // The documents found and not yet taken, in walk order, with the result of
    // each one recalled; the others' results come from the reader in that order.
    struct Waiting {
        FoundDocument document;
        std::optional<psd::ReadResult> recalled;
    };
    std::deque<Waiting> waiting;
    std::size_t found = 0;
    std::size_t handed = 0;
    const auto hand = [&](FoundDocument&& document, psd::ReadResult&& result) {
        take(std::move(document), std::move(result), found);
        known.handed(handed++);
    };
    // Takes the oldest waiting document; without wait, only when it is ready.
    const auto handOldest = [&](bool wait) {
        Waiting& oldest = waiting.front();
        psd::ReadResult result;
        if (oldest.recalled) {
            result = std::move(*oldest.recalled);
        } else {
            if (!reader.next(result, wait))
                return false;
            known.learn(handed, result);
        }
        FoundDocument document = std::move(oldest.document);
        waiting.pop_front();
        hand(std::move(document), std::move(result));
        return true;
    };
    // Hands over what is ready; with a reader's window of documents waiting,
    // it waits, so that memory does not grow with the tree behind a slow read.
    const auto handReady = [&] {
        while (!waiting.empty() && handOldest(waiting.size() >= kReadAhead)) { }
    };
    // Answers a walked folder's documents, and has the others read.
    std::vector<std::string> paths;
    std::vector<std::string> unknown;
    const auto answer = [&](Walked& item) {
        paths.clear();
        for (const FoundDocument& document : item.folder.documents)
            paths.push_back(document.full_path);
        const std::size_t first = found;
        known.adding(first, paths);
        found += paths.size();
        unknown.clear();
        for (std::size_t at = 0; at < paths.size(); ++at) {
            psd::ReadResult result;
            const bool recalled = known.recall(first + at, paths[at], item.statuses[at], result);
            FoundDocument& document = item.folder.documents[at];
            if (recalled && waiting.empty()) {
                hand(std::move(document), std::move(result));
                continue;
            }
            if (!recalled)
                unknown.push_back(std::move(paths[at]));
            waiting.push_back({ std::move(document),
                recalled ? std::optional<psd::ReadResult>(std::move(result)) : std::nullopt });
        }
        if (!unknown.empty())
            reader.add(std::move(unknown));
    };
    // The next walked folder whose statuses were taken: none when the walk
    // ended, or, while documents are read, after a while without one.
    const auto nextWalked = [&]() -> std::optional<Walked> {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!walked.empty() && walked.front().statted) {
                Walked item = std::move(walked.front());
                walked.pop_front();
                walked_documents -= item.folder.documents.size();
                taken_more.notify_one();
                return item;
            }
            if (walked.empty() && walk_ended)
                return std::nullopt;
            if (takeStatuses(lock))
                continue;
            if (waiting.empty())
                walked_more.wait(lock);
            else if (walked_more.wait_for(lock, kListingWait) == std::cv_status::timeout)
                return std::nullopt;
        }
    };
    try {
        for (;;) {
            std::optional<Walked> item = nextWalked();
            if (item && item->top_walked)
                known.walked(tops[item->top]);
            else if (item)
                answer(*item);
            handReady();
            if (!item) {
                std::lock_guard lock(mutex);
                if (walked.empty() && walk_ended)
                    break;
            }
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex);
            given_up = true;
            taken_more.notify_one();
        }
        walker.join();
        throw;
    }
    walker.join();
    reader.endAdding();
    while (!waiting.empty() && handOldest(true)) { }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void surveyDocuments(const std::vector<std::string>& tops, const psd::ReadOptions& options,
    const DocumentNames& names,
    const std::function<void(FoundDocument&&, psd::ReadResult&&, std::size_t found)>& take,
    KnownDocuments* known)
{
    if (known != nullptr) {
        surveyKnownDocuments(tops, options, names, take, *known);
        return;
    }
    DocumentReader reader(options);
    // The documents found and not yet taken, in walk order: the walker adds
    // them before their paths go to the reader, and the caller takes them
    // with their results.
    std::mutex mutex;
    std::deque<FoundDocument> found;
    std::size_t found_count = 0;
    std::exception_ptr failure;
    // Set when take throws: the walk ends at its next step.
    std::atomic<bool> given_up { false };
    std::thread walker([&] {
        try {
            WalkStep step;
            for (const std::string& top : tops) {
                ListedWalk walk(top);
                for (;;) {
                    if (given_up.load())
                        break;
                    const ListedWalk::Next next = walk.next(step, kListingWait);
                    if (next == ListedWalk::Next::Done)
                        break;
                    if (next == ListedWalk::Next::Waiting)
                        continue;
                    ListedFolder folder = documentsOf(std::move(step), names);
                    std::vector<std::string> paths;
                    paths.reserve(folder.documents.size());
                    {
                        std::lock_guard lock(mutex);
                        for (FoundDocument& document : folder.documents) {
                            paths.push_back(document.full_path);
                            found.push_back(std::move(document));
                        }
                        found_count += paths.size();
                    }
                    reader.add(std::move(paths));
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        reader.endAdding();
    });
    try {
        reader.consumeWhileAdded([&](std::size_t, psd::ReadResult&& result) {
            FoundDocument document;
            std::size_t so_far = 0;
            {
                std::lock_guard lock(mutex);
                document = std::move(found.front());
                found.pop_front();
                so_far = found_count;
            }
            take(std::move(document), std::move(result), so_far);
        });
    } catch (...) {
        given_up = true;
        walker.join();
        throw;
    }
    walker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void readDocuments(std::vector<std::string> paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads,
    const std::function<bool()>& should_stop, std::chrono::microseconds slow_read)
{
    DocumentReader reader(threads, slow_read);
    reader.add(std::move(paths));
    reader.consumeAll(consume, should_stop);
}

} // namespace stratavue
