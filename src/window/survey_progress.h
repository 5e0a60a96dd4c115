#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;

// Tells the user how a long survey is getting on and lets them stop it. A
// short survey shows nothing: the dialog comes up only once the survey has run
// for the dialog delay, and until then a step costs one reading of the clock.
// While the dialog shows, events are handled a few times a second, and never
// for more than a fiftieth of the survey's time; the dialog is
// application-modal, so the window takes no clicks in the meantime.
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
    // Closes the dialog, if it shows.
    void finish();

    // True once the user has pressed "Cancel".
    bool stopped() const { return m_stopped; }
    std::size_t documentsRead() const { return m_read; }

    // For tests: how long a survey runs before the dialog shows, and a hook
    // that sees the dialog at every step while it shows.
    static void setDialogDelay(std::chrono::milliseconds delay);
    static void setStepHook(std::function<void(QProgressDialog&)> hook);

private:
    void step();
    void showState();

    QElapsedTimer m_clock;
    qint64 m_next_update = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_stopped = false;
    std::string m_folder;
    std::size_t m_found = 0;
    std::size_t m_read = 0;
    std::size_t m_total = 0;
    bool m_reading = false;
};
