#include "TransferFloor.h"

bool TransferFloor::arrived(std::size_t bytes, std::chrono::steady_clock::time_point now)
{
    if (!m_started) {
        if (bytes == 0)
            return true;
        m_started = true;
        m_windowStart = now;
    }
    m_windowBytes += bytes;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_windowStart);
    if (elapsed < m_window)
        return true;
    // Judged over the whole time since the window began: a read that waited past its end
    // stretches the window instead of being blamed on the next one.
    const auto due = static_cast<unsigned long long>(MinimumRate) *
                     static_cast<unsigned long long>(elapsed.count()) / 1000;
    if (m_windowBytes < due) {
        m_lastWindow = elapsed;
        return false;
    }
    m_windowStart = now;
    m_windowBytes = 0;
    return true;
}

QString TransferFloor::shortfall() const
{
    return QStringLiteral("the transfer brought %1 bytes in %2 ms, under %3 bytes a second")
        .arg(m_windowBytes)
        .arg(m_lastWindow.count())
        .arg(MinimumRate);
}
