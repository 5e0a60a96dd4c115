#include "window/survey_progress.h"

#include "app/instances.h"
#include "app/translator.h"
#include "window/main_window.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QProgressDialog>

#include <algorithm>

namespace {

std::chrono::milliseconds dialog_delay(500);
// Often enough for the counts to move and for "Cancel" to answer at once.
constexpr qint64 kUpdateInterval = 50;
// The survey runs this many times as long as an update (texts, painting,
// events) took before the next one: on a slow or loaded machine painting alone
// can take longer than the interval, and updates then come further apart
// instead of slowing the survey down.
constexpr qint64 kWorkPerUpdate = 50;
constexpr int kFolderWidth = 480;
std::function<void(QProgressDialog&)> step_hook;

} // namespace

void SurveyProgress::setDialogDelay(std::chrono::milliseconds delay)
{
    dialog_delay = delay;
}

void SurveyProgress::setStepHook(std::function<void(QProgressDialog&)> hook)
{
    step_hook = std::move(hook);
}

SurveyProgress::SurveyProgress()
{
    m_clock.start();
}

SurveyProgress::~SurveyProgress() = default;

void SurveyProgress::folderWalked(const std::string& folder, std::size_t found)
{
    m_found = found;
    if (m_dialog || m_clock.elapsed() >= dialog_delay.count()) {
        // Only kept for the dialog: a copy per folder is not worth it otherwise.
        m_folder = folder;
    }
    step();
}

void SurveyProgress::documentRead(std::size_t total)
{
    m_reading = true;
    m_total = total;
    ++m_read;
    step();
}

void SurveyProgress::step()
{
    if (m_stopped)
        return;
    const qint64 now = m_clock.elapsed();
    if (!m_dialog) {
        if (now < dialog_delay.count())
            return;
        m_dialog = std::make_unique<QProgressDialog>(::window);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setWindowTitle(translate("Survey in progress"));
        m_dialog->setCancelButtonText(translate("Cancel"));
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(kFolderWidth + 60);
        showState();
        m_dialog->show();
    } else if (now < m_next_update && !step_hook) {
        return;
    } else {
        showState();
    }
    // Paints the dialog and takes the click on "Cancel".
    QCoreApplication::processEvents();
    const qint64 done = m_clock.elapsed();
    m_next_update = done + std::max(kUpdateInterval, (done - now) * kWorkPerUpdate);
    if (step_hook)
        step_hook(*m_dialog);
    m_stopped = m_dialog->wasCanceled();
}

void SurveyProgress::showState()
{
    QString text = translate("Documents found: %1").arg(m_found);
    if (m_reading) {
        text += QLatin1Char('\n') + translate("Documents read: %1 of %2").arg(m_read).arg(m_total);
        m_dialog->setRange(0, static_cast<int>(m_total));
        m_dialog->setValue(static_cast<int>(m_read));
    } else {
        // A deep folder's path would widen the dialog beyond the screen.
        const QString folder
            = QFontMetrics(m_dialog->font())
                  .elidedText(QString::fromStdString(m_folder), Qt::ElideMiddle, kFolderWidth);
        text += QLatin1Char('\n') + translate("Looking in: %1").arg(folder);
        m_dialog->setRange(0, 0);
    }
    m_dialog->setLabelText(text);
}

void SurveyProgress::finish()
{
    if (m_dialog)
        m_dialog->hide();
    m_dialog.reset();
}
