#include "window/survey_progress.h"

#include "app/background.h"
#include "app/translator.h"
#include "widgets/row_sizer.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

std::chrono::milliseconds dialog_delay(500);
// How long work goes on between two turns of the event loop: well within the
// tenth of a second a person notices, and within what a window manager waits
// for before it calls a window hung.
constexpr qint64 kTurnInterval = 30;
// Often enough for the counts to move.
constexpr qint64 kUpdateInterval = 50;
// The dialog's texts are updated again only after the work has run this many
// times as long as the last update took: on a slow or loaded machine, or with
// a screen reader following every change, an update can cost more than the
// interval, and updates then come further apart instead of slowing the work
// down. The event loop turns at its own pace all the same.
constexpr qint64 kWorkPerUpdate = 20;
constexpr qint64 kLongestUpdateGap = 1000;
constexpr int kFolderWidth = 480;
QPointer<QWidget> dialog_parent;
std::function<void(QProgressDialog&)> step_hook;
std::function<void(std::size_t)> read_hook;

} // namespace

// Written by the work, wherever it runs, and read by the window's thread.
struct SurveyProgress::State {
    enum class Phase { Walking, Reading, Working };

    // Rows are sized on screen once the work is done, not in its middle.
    RowSizer::Hold sizing_held;
    QElapsedTimer clock;
    qint64 next_turn = 0;
    qint64 next_update = 0;
    std::unique_ptr<QProgressDialog> dialog;
    std::atomic<bool> stopped { false };
    std::atomic<Phase> phase { Phase::Walking };
    std::atomic<std::size_t> found { 0 };
    std::atomic<std::size_t> read { 0 };
    std::atomic<std::size_t> total { 0 };
    std::atomic<std::size_t> done { 0 };
    const char* title = nullptr; // none: a survey
    const char* what = nullptr;
    // The folder is only kept once the dialog may show: a copy per folder is
    // not worth it otherwise.
    std::atomic<bool> folder_wanted { false };
    std::mutex folder_mutex;
    std::string folder;
};

std::weak_ptr<SurveyProgress::State>& SurveyProgress::activeState()
{
    static std::weak_ptr<State> state;
    return state;
}

void SurveyProgress::setDialogParent(QWidget* parent)
{
    dialog_parent = parent;
}

void SurveyProgress::setDialogDelay(std::chrono::milliseconds delay)
{
    dialog_delay = delay;
}

void SurveyProgress::setStepHook(std::function<void(QProgressDialog&)> hook)
{
    step_hook = std::move(hook);
}

void SurveyProgress::setReadHook(std::function<void(std::size_t)> hook)
{
    read_hook = std::move(hook);
}

bool SurveyProgress::busy()
{
    return !activeState().expired();
}

SurveyProgress::SurveyProgress() : m_state(activeState().lock())
{
    if (m_state) {
        m_outermost = false;
        return;
    }
    m_state = std::make_shared<State>();
    m_state->clock.start();
    m_state->next_turn = kTurnInterval;
    activeState() = m_state;
}

SurveyProgress::~SurveyProgress()
{
    finish();
}

bool SurveyProgress::stopped() const
{
    return m_state->stopped.load(std::memory_order_relaxed);
}

void SurveyProgress::folderWalked(const std::string& folder, std::size_t found)
{
    State& state = *m_state;
    state.found.store(found, std::memory_order_relaxed);
    if (state.folder_wanted.load(std::memory_order_relaxed)
        || state.clock.elapsed() >= dialog_delay.count()) {
        const std::lock_guard lock(state.folder_mutex);
        state.folder = folder;
    }
}

void SurveyProgress::documentRead(std::size_t total)
{
    State& state = *m_state;
    state.total.store(total, std::memory_order_relaxed);
    state.phase.store(State::Phase::Reading, std::memory_order_relaxed);
    const std::size_t read = state.read.fetch_add(1, std::memory_order_relaxed) + 1;
    if (read_hook)
        read_hook(read);
}

void SurveyProgress::working(
    const char* title, const char* what, std::size_t done, std::size_t total)
{
    State& state = *m_state;
    state.title = title;
    state.phase = State::Phase::Working;
    state.what = what;
    state.done = done;
    state.total = total;
    step();
}

bool SurveyProgress::aside(
    const char* title, const char* what, std::size_t total, const std::function<void(Aside)>& work)
{
    State& state = *m_state;
    state.title = title;
    if (what != nullptr) {
        state.phase = State::Phase::Working;
        state.what = what;
        state.done = 0;
        state.total = total;
    }
    // The dialog, once due, shows before the work starts: a "Cancel" then
    // stops work that would be over before the next turn.
    step();
    bool finished = false;
    QObject waiter;
    background::run(
        &waiter,
        [&work, &state] {
            work({ state.stopped, state.done });
        },
        [&finished] { finished = true; });
    // Wakes the loop below now and then to show the counts, also when nothing
    // else happens.
    QTimer ticks;
    ticks.start(kTurnInterval / 2);
    while (!finished) {
        QCoreApplication::processEvents(
            (state.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)
            | QEventLoop::WaitForMoreEvents);
        refresh(false);
    }
    return !stopped();
}

void SurveyProgress::step()
{
    State& state = *m_state;
    if (state.stopped)
        return;
    const qint64 now = state.clock.elapsed();
    const bool show_dialog = !state.dialog && now >= dialog_delay.count();
    if (now < state.next_turn && !show_dialog && !(step_hook && state.dialog))
        return;
    refresh(true);
}

void SurveyProgress::refresh(bool turn_events)
{
    State& state = *m_state;
    if (state.stopped)
        return;
    const qint64 now = state.clock.elapsed();
    if (!state.dialog && now >= dialog_delay.count()) {
        state.folder_wanted = true;
        state.dialog = std::make_unique<QProgressDialog>(dialog_parent);
        QProgressDialog& dialog = *state.dialog;
        dialog.setWindowModality(Qt::ApplicationModal);

        dialog.setCancelButtonText(translate("Cancel"));
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setMinimumWidth(kFolderWidth + 60);
        // The work hears of "Cancel" the moment it is pressed.
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
            [&stopped = state.stopped] { stopped = true; });
        showState();
        dialog.show();
        state.next_update = 0;
    }
    if (state.dialog && (now >= state.next_update || step_hook)) {
        showState();
        const qint64 cost = state.clock.elapsed() - now;
        state.next_update
            = now + std::clamp(cost * kWorkPerUpdate, kUpdateInterval, kLongestUpdateGap);
    }
    if (turn_events) {
        // Paints, answers the system and, once the dialog shows, takes the
        // click on "Cancel". Until then what the user does waits for the work
        // to end: the window it would reach is in the middle of changing.
        QCoreApplication::processEvents(
            state.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        state.next_turn = state.clock.elapsed() + kTurnInterval;
    }
    if (state.dialog) {
        if (step_hook)
            step_hook(*state.dialog);
        if (state.dialog->wasCanceled())
            state.stopped = true;
    }
}

void SurveyProgress::turn()
{
    step();
}

void SurveyProgress::showState()
{
    State& state = *m_state;
    QProgressDialog& dialog = *state.dialog;
    const std::size_t found = state.found.load(std::memory_order_relaxed);
    const std::size_t total = state.total.load(std::memory_order_relaxed);
    QString text;
    switch (state.phase.load(std::memory_order_relaxed)) {
    case State::Phase::Walking: {
        std::string folder;
        {
            const std::lock_guard lock(state.folder_mutex);
            folder = state.folder;
        }
        // A deep folder's path would widen the dialog beyond the screen.
        const QString shown
            = QFontMetrics(dialog.font())
                  .elidedText(QString::fromStdString(folder), Qt::ElideMiddle, kFolderWidth);
        text = translate("Documents found: %1").arg(found) + QLatin1Char('\n')
            + translate("Looking in: %1").arg(shown);
        dialog.setRange(0, 0);
        break;
    }
    case State::Phase::Reading: {
        const std::size_t read = std::min(state.read.load(std::memory_order_relaxed), total);
        text = translate("Documents found: %1").arg(found) + QLatin1Char('\n')
            + translate("Documents read: %1 of %2").arg(read).arg(total);
        dialog.setRange(0, static_cast<int>(total));
        dialog.setValue(static_cast<int>(read));
        break;
    }
    case State::Phase::Working: {
        const std::size_t done = std::min(state.done.load(std::memory_order_relaxed), total);
        text = translate(state.what).arg(done).arg(total);
        dialog.setRange(0, static_cast<int>(total));
        dialog.setValue(static_cast<int>(done));
        break;
    }
    }
    dialog.setLabelText(text);
    dialog.setWindowTitle(
        translate(state.title != nullptr ? state.title : N_("Survey in progress")));
}

void SurveyProgress::finish()
{
    if (!m_outermost)
        return;
    if (m_state->dialog)
        m_state->dialog->hide();
    m_state->dialog.reset();
    // Work after this one has a dialog of its own.
    if (activeState().lock() == m_state)
        activeState().reset();
}
