#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// What the analysis tells of long work, and how it hands work off the window's
// thread. The window's own kind (SurveyProgress) shows a progress dialog and
// lets the user stop the work; start-up installs it. Without one installed,
// work runs where it is asked for and nothing stops it.
class Progress {
public:
    virtual ~Progress() = default;

    // From any thread: one more folder walked, with the documents found so
    // far; one more document read out of total; whether the user asked for the
    // work to stop.
    virtual void folderWalked(const std::string& folder, std::size_t found) = 0;
    virtual void documentRead(std::size_t total) = 0;
    virtual bool stopped() const = 0;

    // On the window's thread: runs work on a worker and waits for it, the
    // window answering meanwhile. title, a source text, says what the work
    // does; work counts what it has done of total in done (what, a source
    // text, shows the count and the total), looks at stop often and returns
    // soon once it is set. Gives false when it was stopped. Work that tells of
    // folders and documents (what is none) shows those counts instead.
    struct Aside {
        const std::atomic<bool>& stop;
        std::atomic<std::size_t>& done;
    };
    virtual bool aside(const char* title, const char* what, std::size_t total,
        const std::function<void(Aside)>& work)
        = 0;
    // On the window's thread, between steps of work that must run there: lets
    // the event loop turn when a turn is due.
    virtual void turn() = 0;
};

// The progress of the next piece of work: the kind installed, or one that
// shows nothing.
std::unique_ptr<Progress> makeProgress();
void installProgress(std::function<std::unique_ptr<Progress>()> make);
