#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;

// Keeps the window alive through work the rest of the program waits for (a
// survey, filtering, sorting, copying, exporting), tells the user how it is
// getting on and lets them stop it. The event loop turns a few dozen times a
// second from the first step on; until the work has run for the dialog delay
// it takes no user input (that waits in the queue), and from then on the
// application-modal dialog shows and takes the clicks. A step between turns
// costs one reading of the clock.
//
// Work that calls on other work shares one dialog: a SurveyProgress made while
// another lives hands everything to that one, and only the outermost closes it.
class SurveyProgress final {
public:
    SurveyProgress();
    ~SurveyProgress();
    SurveyProgress(const SurveyProgress&) = delete;
    SurveyProgress& operator=(const SurveyProgress&) = delete;

    // One more folder walked, with the number of documents found so far.
    void folderWalked(const std::string& folder, std::size_t found);
    // One more document read out of total.
    void documentRead(std::size_t total);
    // Other work: what (a source text taking the count done and the total) has
    // done so much of total.
    void working(const char* what, std::size_t done, std::size_t total);
    // Runs work on another thread and turns the event loop here until it ends.
    // work counts what it has done in done, looks at stop often and returns
    // soon once it is set. Gives false when the user stopped it.
    struct Aside {
        const std::atomic<bool>& stop;
        std::atomic<std::size_t>& done;
    };
    bool aside(const char* what, std::size_t total, const std::function<void(Aside)>& work);
    // Lets the event loop turn, when a turn is due, between steps of work that
    // has to run on the window's thread. The dialog goes on showing what it
    // showed.
    void turn();
    // Closes the dialog, if it shows; an inner SurveyProgress leaves it to the outermost.
    void finish();

    // True once the user has pressed "Cancel".
    bool stopped() const;
    std::size_t documentsRead() const;

    // True while some work keeps the event loop turning.
    static bool busy();

    // For tests: how long a survey runs before the dialog shows, and a hook
    // that sees the dialog at every step while it shows.
    static void setDialogDelay(std::chrono::milliseconds delay);
    static void setStepHook(std::function<void(QProgressDialog&)> hook);

private:
    struct State;

    // The state of the outermost SurveyProgress alive, which all others share.
    static std::weak_ptr<State>& activeState();
    void step();
    void showState();

    std::shared_ptr<State> m_state;
    bool m_outermost = true;
};
