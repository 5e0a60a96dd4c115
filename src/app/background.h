#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The one way the window works off its own thread. A job runs on a worker and
// owns the plain data it works on, moved or copied in: never a widget or an
// item model, which belong to the window's thread. Its result comes back to the
// window's thread through the event loop, as a queued call to the object that
// asked for it, and is dropped when that object has gone. Work the window waits
// for (filtering, sorting, copying, exporting, a survey) goes through
// SurveyProgress::aside, which shows the progress dialog once the work has run
// for half a second; work it does not wait for (a document's details, a
// tooltip's picture) keeps the newest wish with Newest below.
namespace background {

// The workers: a pool of their own, since Qt's painting hands work to the
// global pool and waits for it.
QThreadPool& pool();

// Waits for every job to end. Results that come after it are never delivered:
// start-up calls it at the end, before the application object goes.
void finish();

// Runs job() on a worker, then done(result) on the window's thread, where
// receiver lives, unless receiver has gone by then. A job without a result has
// done() called alone.
template <typename Job, typename Done> void run(QObject* receiver, Job job, Done done)
{
    using Result = std::invoke_result_t<Job&>;
    QPointer<QObject> asker(receiver);
    QCoreApplication* application = QCoreApplication::instance();
    pool().start([asker, application, job = std::move(job), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            job();
            QMetaObject::invokeMethod(
                application,
                [asker, done = std::move(done)]() mutable {
                    if (asker != nullptr)
                        done();
                },
                Qt::QueuedConnection);
        } else {
            // Shared, because a queued call's functor is copied.
            auto result = std::make_shared<Result>(job());
            QMetaObject::invokeMethod(
                application,
                [asker, result, done = std::move(done)]() mutable {
                    if (asker != nullptr)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        }
    });
}

// Work for the newest of a stream of wishes (the document of the current row,
// the file name under the mouse), one job at a time. A wish made while a job
// runs waits for it, in place of any wish that waited before; a result whose
// wish has been replaced or forgotten meanwhile is dropped. The object lives
// on the window's thread, and so do its calls.
template <typename Wish, typename Result> class Newest final {
public:
    using Job = Result (*)(const Wish&);

    // job runs on a worker; done(wish, result) is called on receiver's thread
    // for the wish in force. receiver owns this object.
    template <typename Done>
    Newest(QObject* receiver, Job job, Done done)
        : m_receiver(receiver), m_job(job), m_done(std::move(done))
    {
    }

    void want(Wish wish)
    {
        m_wish = std::move(wish);
        ++m_wanted;
        if (!m_running)
            start();
    }
    // No wish is in force: a job under way finishes unused.
    void forget()
    {
        m_wish.reset();
        ++m_wanted;
    }
    bool running() const { return m_running; }

private:
    void start()
    {
        m_running = true;
        background::run(
            m_receiver, [job = m_job, wish = *m_wish] { return job(wish); },
            [this, wanted = m_wanted](Result result) {
                m_running = false;
                if (wanted == m_wanted)
                    m_done(*m_wish, std::move(result));
                else if (m_wish)
                    start();
            });
    }

    QObject* m_receiver; // owns this object
    Job m_job;
    std::function<void(const Wish&, Result)> m_done;
    std::optional<Wish> m_wish;
    std::uint64_t m_wanted = 0; // counts the wishes made and forgotten
    bool m_running = false;
};

} // namespace background
