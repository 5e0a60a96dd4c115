#include "analysis/directory_walk.h"

#include "platform/directory.h"
#include "platform/path.h"

#include <queue>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace stratavue {

namespace {

// Lists step.path into step, with the sub-folders to enter (not the links to
// folders) in to_enter, in listing order. False when it cannot be listed.
template <typename List>
bool listStep(const List& list, std::vector<platform::DirectoryEntry>& entries, WalkStep& step,
    std::vector<std::string>& to_enter)
{
    entries.clear();
    to_enter.clear();
    if (!list(step.path, &entries))
        return false;
    for (platform::DirectoryEntry& entry : entries) {
        switch (entry.type) {
        case platform::EntryType::Folder:
            to_enter.push_back(entry.name);
            step.folders.push_back(std::move(entry.name));
            break;
        case platform::EntryType::LinkToFolder:
            step.folders.push_back(std::move(entry.name));
            break;
        case platform::EntryType::File:
        case platform::EntryType::Other:
            step.files.push_back(std::move(entry.name));
            break;
        }
    }
    return true;
}

} // namespace

void walkDirectory(const std::string& top, const std::function<void(WalkStep&&)>& visit,
    const std::function<bool()>& should_stop)
{
    // An explicit stack keeps very deep trees off the call stack. Sub-folders
    // are pushed in reverse so they pop in listing order, which gives exactly
    // the order of a recursive pre-order walk.
    std::vector<std::string> pending { top };
    std::vector<platform::DirectoryEntry> entries;
    std::vector<std::string> to_enter;
    while (!pending.empty() && !(should_stop && should_stop())) {
        WalkStep step;
        step.path = std::move(pending.back());
        pending.pop_back();
        if (!listStep(platform::listDirectory, entries, step, to_enter))
            continue;
        for (auto name = to_enter.rbegin(); name != to_enter.rend(); ++name)
            pending.push_back(platform::joinPath(step.path, *name));
        visit(std::move(step));
    }
}

namespace {

// A listing that takes this long waits for a disk or a server, not for the
// processor: more listings at once overlap those waits. A local folder in
// the page cache is listed far faster.
constexpr auto kSlowListing = std::chrono::microseconds(500);
// A single slow listing may be a core taken away for a moment.
constexpr std::size_t kSlowListingsToGrow = 2;
// Listings under way at once where they wait: the folders of a large tree are
// a few per cent of its documents, so this many keep ahead of the readers.
constexpr std::size_t kMostListers = 32;

} // namespace

// What the walk shares with its listing threads, which may outlive it.
struct ListedWalk::State {
    struct Folder {
        enum class Listing { Waiting, Listed, Failed };

        std::string path;
        // Its place in the walk: the positions among their siblings of the
        // folders that lead to it. In this order the walk takes them.
        std::vector<std::uint32_t> place;
        Listing listing = Listing::Waiting;
        WalkStep step;
        std::vector<Folder*> entered; // its sub-folders, in listing order
    };
    // The earliest folder in the walk is listed first.
    struct LaterInWalk {
        bool operator()(const Folder* a, const Folder* b) const { return a->place > b->place; }
    };

    ListFolder list;
    bool grows = false;

    std::mutex mutex;
    std::condition_variable work; // for the listers: a folder to list, or the end
    std::condition_variable listed; // for the taker
    std::deque<Folder> folders; // every folder found, kept where it is
    std::priority_queue<Folder*, std::vector<Folder*>, LaterInWalk> to_list;
    std::vector<Folder*> to_take; // the walk's stack: the next step is at the back
    std::vector<std::thread> listers;
    std::size_t listing = 0; // listings under way
    std::size_t slow_listings = 0;
    bool stopped = false;
    std::exception_ptr failure;

    // Called with the lock held. Each lister keeps the state alive.
    void startListers(std::size_t count, const std::shared_ptr<State>& self)
    {
        while (listers.size() < count)
            listers.emplace_back([self] { self->listFolders(self); });
    }

    void listFolders(const std::shared_ptr<State>& self)
    {
        std::vector<platform::DirectoryEntry> entries;
        std::vector<std::string> to_enter;
        std::unique_lock lock(mutex);
        for (;;) {
            // Nothing to list and no listing under way: the tree is listed.
            work.wait(lock, [&] { return stopped || !to_list.empty() || listing == 0; });
            if (stopped || to_list.empty()) {
                work.notify_all();
                return;
            }
            Folder& folder = *to_list.top();
            to_list.pop();
            ++listing;
            lock.unlock();

            WalkStep step;
            step.path = folder.path;
            bool ok = false;
            std::exception_ptr failed;
            const auto begun = std::chrono::steady_clock::now();
            try {
                ok = list ? listStep(list, entries, step, to_enter)
                          : listStep(platform::listDirectory, entries, step, to_enter);
            } catch (...) {
                failed = std::current_exception();
            }
            const bool slow = std::chrono::steady_clock::now() - begun >= kSlowListing;

            lock.lock();
            --listing;
            if (failed) {
                failure = failed;
                stopped = true;
            } else if (ok) {
                for (std::size_t at = 0; at < to_enter.size(); ++at) {
                    Folder& entered = folders.emplace_back();
                    entered.path = platform::joinPath(step.path, to_enter[at]);
                    entered.place = folder.place;
                    entered.place.push_back(static_cast<std::uint32_t>(at));
                    folder.entered.push_back(&entered);
                    to_list.push(&entered);
                }
                folder.step = std::move(step);
            }
            folder.listing = ok ? Folder::Listing::Listed : Folder::Listing::Failed;
            if (slow && grows && ++slow_listings == kSlowListingsToGrow && !stopped)
                startListers(kMostListers, self);
            listed.notify_all();
            work.notify_all();
        }
    }
};

ListedWalk::ListedWalk(std::string top, std::size_t listers, ListFolder list)
    : m_state(std::make_shared<State>())
{
    State& state = *m_state;
    state.list = std::move(list);
    state.grows = listers == 0;
    State::Folder& start = state.folders.emplace_back();
    start.path = std::move(top);
    state.to_list.push(&start);
    state.to_take.push_back(&start);
    const std::lock_guard lock(state.mutex);
    state.startListers(listers == 0 ? 1 : listers, m_state);
}

ListedWalk::~ListedWalk()
{
    std::vector<std::thread> listers;
    bool under_way = false;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        under_way = m_state->listing > 0;
        listers.swap(m_state->listers);
    }
    m_state->work.notify_all();
    // A lister in the middle of a listing ends once it returns; the others
    // end at once.
    for (std::thread& lister : listers) {
        if (under_way)
            lister.detach();
        else
            lister.join();
    }
}

ListedWalk::Next ListedWalk::next(WalkStep& step, std::chrono::steady_clock::duration wait)
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (state.failure)
            std::rethrow_exception(state.failure);
        if (state.stopped || state.to_take.empty())
            return Next::Done;
        State::Folder& folder = *state.to_take.back();
        switch (folder.listing) {
        case State::Folder::Listing::Failed:
            state.to_take.pop_back();
            continue;
        case State::Folder::Listing::Listed:
            state.to_take.pop_back();
            for (auto entered = folder.entered.rbegin(); entered != folder.entered.rend();
                 ++entered)
                state.to_take.push_back(*entered);
            std::vector<State::Folder*>().swap(folder.entered);
            step = std::move(folder.step);
            return Next::Step;
        case State::Folder::Listing::Waiting:
            if (!state.listed.wait_for(lock, wait, [&] {
                    return folder.listing != State::Folder::Listing::Waiting || state.stopped;
                }))
                return Next::Waiting;
            continue;
        }
    }
}

void ListedWalk::stop()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->work.notify_all();
    m_state->listed.notify_all();
}

} // namespace stratavue
