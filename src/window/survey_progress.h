#pragma once

#include "analysis/progress.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

// Keeps the window alive through work the rest of the program waits for (a
// survey, filtering, sorting, copying, exporting), tells the user how it is
// getting on and lets them stop it. The event loop turns from the first step
// on; until the work has run for the dialog delay it takes no user input (that
// waits in the queue), and from then on the application-modal dialog shows and
// takes the clicks. Work handed aside runs on a worker (background::run) while
// the event loop turns here; work that must run on the window's thread turns it
// between its steps, at a cost of one reading of the clock per step.
//
// Work that calls on other work shares one dialog: a SurveyProgress made while
// another lives hands everything to that one, and only the outermost closes it.
class SurveyProgress final : public Progress {
public:
    SurveyProgress();
    ~SurveyProgress() override;
    SurveyProgress(const SurveyProgress&) = delete;
    SurveyProgress& operator=(const SurveyProgress&) = delete;

    void folderWalked(const std::string& folder, std::size_t found) override;
    void documentRead(std::size_t total) override;
    bool stopped() const override;
    bool aside(const char* title, const char* what, std::size_t total,
        const std::function<void(Aside)>& work) override;
    void turn() override;

    // Other work on the window's thread, titled title: what (a source text
    // taking the count done and the total) has done so much of total. Turns
    // the event loop when a turn is due.
    void working(const char* title, const char* what, std::size_t done, std::size_t total);
    // Closes the dialog, if it shows; an inner SurveyProgress leaves it to the outermost.
    void finish();

    // True while some work keeps the event loop turning.
    static bool busy();
    // The window the dialog belongs to; start-up sets it.
    static void setDialogParent(QWidget* parent);

    // For tests: how long work runs before the dialog shows; a hook that sees
    // the dialog at every step while it shows; and a hook told, on the thread
    // that reads, of each document read (the count so far), which may hold the
    // reading back.
    static void setDialogDelay(std::chrono::milliseconds delay);
    static void setStepHook(std::function<void(QProgressDialog&)> hook);
    static void setReadHook(std::function<void(std::size_t read)> hook);

private:
    struct State;

    // The state of the outermost SurveyProgress alive, which all others share.
    static std::weak_ptr<State>& activeState();
    void step();
    // Shows the dialog once it is due and its counts when an update is due;
    // with turn_events, lets the event loop turn.
    void refresh(bool turn_events);
    void showState();

    std::shared_ptr<State> m_state;
    bool m_outermost = true;
};
