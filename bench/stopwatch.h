#pragma once

#include <chrono>

#include <sys/resource.h>

namespace bench {

// Times the part of a pass that counts; a pass starts and stops it around
// that part and leaves set-up and tear-down outside. Besides the time that
// passed it counts the processor time of all the process's threads: on a
// machine others use too, it shows what a pass costs when the time does not.
class Stopwatch {
public:
    void start()
    {
        m_start = Clock::now();
        m_cpu_start = cpuNow();
    }
    void stop()
    {
        m_elapsed += Clock::now() - m_start;
        m_cpu += cpuNow() - m_cpu_start;
    }
    double seconds() const { return std::chrono::duration<double>(m_elapsed).count(); }
    double cpuSeconds() const { return m_cpu; }

private:
    using Clock = std::chrono::steady_clock;

    static double cpuNow()
    {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
        };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    Clock::time_point m_start {};
    Clock::duration m_elapsed {};
    double m_cpu_start = 0;
    double m_cpu = 0;
};

} // namespace bench
