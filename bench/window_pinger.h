#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// Pings an X window the way window managers find a hung program: a
// _NET_WM_PING client message to the window, which only the program's event
// loop answers, by sending it back to the root window. One ping is out at a
// time, as a window manager does it; the next goes a few milliseconds after the
// answer. Runs on a thread and a connection to the X display of its own
// ($DISPLAY).
class WindowPinger {
public:
    using Clock = std::chrono::steady_clock;

    // Throws BenchError when the display cannot be reached.
    explicit WindowPinger(std::uint32_t window);
    ~WindowPinger();
    WindowPinger(const WindowPinger&) = delete;
    WindowPinger& operator=(const WindowPinger&) = delete;

    struct Ping {
        Clock::time_point sent;
        Clock::time_point answered; // when the pinger stopped, for one never answered
    };
    // The pings so far, answered or not.
    std::vector<Ping> pings() const;
    std::size_t answered() const { return m_answered; }
    // Stacks of the window's thread taken while a ping was late, when
    // STRATAVUE_BENCH_STALL_STACKS names a number of milliseconds; written to
    // stderr.
    void printStalls() const;

private:
    void run();

    struct Connection;
    Connection* m_connection = nullptr;
    std::uint32_t m_window;
    std::atomic<bool> m_stop { false };
    std::atomic<std::size_t> m_answered { 0 };
    mutable std::mutex m_mutex;
    std::vector<Ping> m_pings;
    std::thread m_thread;
    long m_stall_ms = 0;
    unsigned long m_window_thread = 0;
};

} // namespace bench
