#pragma once
#include <QString>
#include <chrono>
#include <cstddef>

// The slowest a transfer (a listing or a download) may go before it counts as a lost
// connection. A server that sends a byte now and then never lets a read time out and would
// hold the pass for ever; a working server, however slow its link, sends far more. From the
// first byte on, each whole window must bring at least MinimumRate bytes a second on average.
// A transfer that ends inside a window is not judged by it, so a short listing or a small file
// from a slow server always passes; the wait for the first byte is the stall time-out's.
class TransferFloor {
public:
    static constexpr std::size_t MinimumRate = 1024; // bytes a second

    explicit TransferFloor(std::chrono::milliseconds window) : m_window(window) {}

    // Bytes that have just arrived; false once a window has ended with fewer than its share.
    bool arrived(std::size_t bytes, std::chrono::steady_clock::time_point now);
    // A new transfer: its first byte starts the first window again.
    void restart()
    {
        m_started = false;
        m_windowBytes = 0;
    }
    std::chrono::milliseconds window() const { return m_window; }
    // What the last window brought, for the trace.
    QString shortfall() const;

private:
    std::chrono::milliseconds m_window;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_windowStart;
    std::size_t m_windowBytes = 0;
    std::chrono::milliseconds m_lastWindow{0};
};
