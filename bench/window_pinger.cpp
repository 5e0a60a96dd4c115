/*
 * Measures how long a window takes to answer, by sending it _NET_WM_PING messages from a separate
 * thread over a separate X connection and noting when each comes back. The constructor connects
 * and starts run(), which keeps one ping open at a time and records it under m_mutex; pings()
 * hands out a copy. If STRATAVUE_BENCH_STALL_STACKS gives a number of milliseconds, a ping open
 * that long makes run() signal the thread that built the pinger, whose handler stores its call
 * stack for printStalls().
 */
#include "window_pinger.h"

#include "bench_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <execinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <xcb/xcb.h>

namespace bench {

namespace {

// Between an answer and the next ping.
constexpr auto kPingGap = std::chrono::milliseconds(5);

// Waits for the server's reply, which xcb allocates and the caller frees. The 0 has the server
// make the atom when the name is not known yet.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr)
        throw BenchError(std::string("cannot intern the X atom ") + name);
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

constexpr int kFrames = 40;
// The table is fixed so that the signal handler need not allocate. At one sample each 10 ms it
// holds about 40 s of stalls; later samples are dropped.
constexpr int kSamples = 4000;
struct Sample {
    std::uint32_t serial;
    double late_ms;
    int frames;
    void* frame[kFrames];
};
Sample samples[kSamples];
std::atomic<int> sample_count { 0 };
std::atomic<std::uint32_t> sample_serial { 0 };
std::atomic<double> sample_late { 0 };

// Runs on the signalled thread, on top of whatever holds it up, so the stack shows the cause of
// the stall. The count goes up last, once the sample is filled in.
void takeSample(int)
{
    const int index = sample_count.load();
    if (index >= kSamples)
        return;
    Sample& sample = samples[index];
    sample.serial = sample_serial.load();
    sample.late_ms = sample_late.load();
    sample.frames = ::backtrace(sample.frame, kFrames);
    sample_count.store(index + 1);
}

} // namespace

void WindowPinger::printStalls() const
{
    std::vector<Ping> all = pings();
    for (int index = 0; index < sample_count.load(); ++index) {
        const Sample& sample = samples[index];
        double waited = 0;
        // Serials start at 1, so ping 1 is at index 0.
        if (sample.serial >= 1 && sample.serial <= all.size()) {
            const Ping& ping = all[sample.serial - 1];
            waited = std::chrono::duration<double, std::milli>(ping.answered - ping.sent).count();
        }
        std::fprintf(stderr, "stall-sample %u at %.0f ms (ping waited %.0f ms)\n", sample.serial,
            sample.late_ms, waited);
        // The first two frames belong to the handler and the delivery of the signal, not to the
        // stalled work.
        for (int frame = 2; frame < sample.frames; ++frame) {
            Dl_info info {};
            if (::dladdr(sample.frame[frame], &info) != 0 && info.dli_fname != nullptr) {
                // Prints the offset from the load address, which stays the same from run to run: a
                // frame at 0x7f0000001234 in a library loaded at 0x7f0000000000 gives 0x1234.
                std::fprintf(stderr, "  frame %s 0x%lx %s\n", info.dli_fname,
                    static_cast<unsigned long>(static_cast<char*>(sample.frame[frame])
                        - static_cast<char*>(info.dli_fbase)),
                    info.dli_sname != nullptr ? info.dli_sname : "?");
            } else {
                std::fprintf(stderr, "  frame ? %p\n", sample.frame[frame]);
            }
        }
    }
}

struct WindowPinger::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t ping = 0;
};

WindowPinger::WindowPinger(std::uint32_t window) : m_window(window)
{
    auto connection = std::make_unique<Connection>();
    int screen_number = 0;
    connection->xcb = xcb_connect(nullptr, &screen_number);
    // xcb_connect returns an object even when it fails, and that one has to be disconnected too.
    if (xcb_connection_has_error(connection->xcb)) {
        xcb_disconnect(connection->xcb);
        throw BenchError("the pinger cannot reach the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    for (int skip = 0; skip < screen_number; ++skip)
        xcb_screen_next(&screens);
    connection->root = screens.data->root;
    connection->protocols = atom(connection->xcb, "WM_PROTOCOLS");
    connection->ping = atom(connection->xcb, "_NET_WM_PING");
    // The answers go to the root window, for whoever watches its structure or
    // redirects its children (the window manager, which takes over their
    // placement: this pinger only watches).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection->xcb, connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->xcb);
    m_connection = connection.release();
    if (const char* stall = std::getenv("STRATAVUE_BENCH_STALL_STACKS")) {
        m_stall_ms = std::atol(stall);
        // Stacks are taken from the thread that runs this constructor, so it has to be the
        // window's own.
        m_window_thread = ::pthread_self();
        // The first backtrace may load a library and allocate, so it is done here and not in the
        // signal handler.
        void* warm[4];
        ::backtrace(warm, 4);
        struct sigaction action { };
        action.sa_handler = takeSample;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGPROF, &action, nullptr);
    }
    m_thread = std::thread([this] { run(); });
}

WindowPinger::~WindowPinger()
{
    // The order matters: run() uses the connection until it has ended, so it is told to stop and
    // joined before the connection goes.
    m_stop = true;
    m_thread.join();
    xcb_disconnect(m_connection->xcb);
    delete m_connection;
}

std::vector<WindowPinger::Ping> WindowPinger::pings() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pings;
}

void WindowPinger::run()
{
    Connection& connection = *m_connection;
    const int descriptor = xcb_get_file_descriptor(connection.xcb);
    for (std::uint32_t serial = 1; !m_stop; ++serial) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = connection.protocols;
        message.data.data32[0] = connection.ping;
        message.data.data32[1] = serial; // the timestamp field: any value comes back
        message.data.data32[2] = m_window;
        const Clock::time_point sent = Clock::now();
        // With an empty event mask the X server sends the message to the client that created the
        // window.
        xcb_send_event(connection.xcb, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char*>(&message));
        xcb_flush(connection.xcb);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Until the answer comes, answered equals sent, so a copy taken meanwhile shows a wait
            // of 0 for this ping.
            m_pings.push_back({ sent, sent });
        }
        bool answered = false;
        // With a limit of 50, samples fall due 50, 60, 70 ms after sending, until the answer
        // comes.
        auto next_sample = sent + std::chrono::milliseconds(m_stall_ms);
        while (!answered && !m_stop) {
            if (m_stall_ms > 0 && Clock::now() >= next_sample) {
                // Both values are set before the signal, as the handler reads them.
                sample_serial = serial;
                sample_late
                    = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                ::pthread_kill(static_cast<pthread_t>(m_window_thread), SIGPROF);
                next_sample += std::chrono::milliseconds(10);
            }
            // Empties the queue before poll() is called: events xcb has already read no longer
            // make the descriptor readable.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection.xcb)) {
                // The top bit marks events made with SendEvent, as the answers are, and is masked
                // off.
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    answered = answered
                        || (reply->type == connection.protocols
                            && reply->data.data32[0] == connection.ping
                            && reply->data.data32[1] == serial);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection.xcb))
                return;
            if (!answered) {
                // An answer ends the wait at once; otherwise 2 ms bound it, so that m_stop and the
                // next sample are looked at in time.
                pollfd readable { descriptor, POLLIN, 0 };
                ::poll(&readable, 1, 2);
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Only this thread adds pings, so the last is still the one sent above. A ping cut
            // short by m_stop gets the time of the stop and is not counted in m_answered.
            m_pings.back().answered = Clock::now();
        }
        if (answered)
            ++m_answered;
        std::this_thread::sleep_for(kPingGap);
    }
}

} // namespace bench
