#include "window/survey_progress.h"

#include "app/instances.h"
#include "app/translator.h"
#include "widgets/row_sizer.h"
#include "window/main_window.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QProgressDialog>

#include <algorithm>
#include <future>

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
std::function<void(QProgressDialog&)> step_hook;

} // namespace

struct SurveyProgress::State {
    // Rows are sized on screen once the work is done, not in its middle.
    RowSizer::Hold sizing_held;
    QElapsedTimer clock;
    qint64 next_turn = 0;
    qint64 next_update = 0;
    std::unique_ptr<QProgressDialog> dialog;
    bool stopped = false;
    std::string folder;
    std::size_t found = 0;
    std::size_t read = 0;
    std::size_t total = 0;
    enum class Phase { Walking, Reading, Working } phase = Phase::Walking;
    const char* what = nullptr;
    std::size_t done = 0;
};

std::weak_ptr<SurveyProgress::State>& SurveyProgress::activeState()
{
    static std::weak_ptr<State> state;
    return state;
}

void SurveyProgress::setDialogDelay(std::chrono::milliseconds delay)
{
    dialog_delay = delay;
}

void SurveyProgress::setStepHook(std::function<void(QProgressDialog&)> hook)
{
    step_hook = std::move(hook);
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
    return m_state->stopped;
}

std::size_t SurveyProgress::documentsRead() const
{
    return m_state->read;
}

void SurveyProgress::folderWalked(const std::string& folder, std::size_t found)
{
    State& state = *m_state;
    state.found = found;
    if (state.dialog || state.clock.elapsed() >= dialog_delay.count()) {
        // Only kept for the dialog: a copy per folder is not worth it otherwise.
        state.folder = folder;
    }
    step();
}

void SurveyProgress::documentRead(std::size_t total)
{
    State& state = *m_state;
    state.phase = State::Phase::Reading;
    state.total = total;
    ++state.read;
    step();
}

void SurveyProgress::working(const char* what, std::size_t done, std::size_t total)
{
    State& state = *m_state;
    state.phase = State::Phase::Working;
    state.what = what;
    state.done = done;
    state.total = total;
    step();
}

bool SurveyProgress::aside(
    const char* what, std::size_t total, const std::function<void(Aside)>& work)
{
    // The dialog, once due, shows before the work starts: a "Cancel" then
    // stops work that would be over before the next turn.
    working(what, 0, total);
    std::atomic<bool> stop { stopped() };
    std::atomic<std::size_t> done { 0 };
    std::future<void> result = std::async(std::launch::async, [&] { work({ stop, done }); });
    constexpr auto kWait = std::chrono::milliseconds(kTurnInterval / 2);
    while (result.wait_for(kWait) != std::future_status::ready) {
        working(what, done.load(), total);
        if (stopped())
            stop = true;
    }
    result.get();
    return !stop;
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
    if (show_dialog) {
        state.dialog = std::make_unique<QProgressDialog>(::window);
        QProgressDialog& dialog = *state.dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setWindowTitle(translate("Survey in progress"));
        dialog.setCancelButtonText(translate("Cancel"));
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setMinimumWidth(kFolderWidth + 60);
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
    // Paints, answers the system and, once the dialog shows, takes the click
    // on "Cancel". Until then what the user does waits for the work to end:
    // the window it would reach is in the middle of changing.
    QCoreApplication::processEvents(
        state.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    state.next_turn = state.clock.elapsed() + kTurnInterval;
    if (state.dialog) {
        if (step_hook)
            step_hook(*state.dialog);
        state.stopped = state.dialog->wasCanceled();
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
    QString text;
    switch (state.phase) {
    case State::Phase::Walking: {
        // A deep folder's path would widen the dialog beyond the screen.
        const QString folder
            = QFontMetrics(dialog.font())
                  .elidedText(QString::fromStdString(state.folder), Qt::ElideMiddle, kFolderWidth);
        text = translate("Documents found: %1").arg(state.found) + QLatin1Char('\n')
            + translate("Looking in: %1").arg(folder);
        dialog.setRange(0, 0);
        break;
    }
    case State::Phase::Reading:
        text = translate("Documents found: %1").arg(state.found) + QLatin1Char('\n')
            + translate("Documents read: %1 of %2").arg(state.read).arg(state.total);
        dialog.setRange(0, static_cast<int>(state.total));
        dialog.setValue(static_cast<int>(state.read));
        break;
    case State::Phase::Working:
        text = translate(state.what).arg(state.done).arg(state.total);
        dialog.setRange(0, static_cast<int>(state.total));
        dialog.setValue(static_cast<int>(std::min(state.done, state.total)));
        break;
    }
    dialog.setLabelText(text);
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
