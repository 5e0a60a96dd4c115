#pragma once

#include <chrono>

namespace bench {

// Times the part of a pass that counts; a pass starts and stops it around
// that part and leaves set-up and tear-down outside.
class Stopwatch {
public:
    void start() { m_start = Clock::now(); }
    void stop() { m_elapsed += Clock::now() - m_start; }
    double seconds() const { return std::chrono::duration<double>(m_elapsed).count(); }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_start {};
    Clock::duration m_elapsed {};
};

} // namespace bench
