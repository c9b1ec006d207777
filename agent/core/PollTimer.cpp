#include "PollTimer.h"

#include <algorithm>
#include <limits>
#include <memory>

PollTimer::PollTimer(const PollState& poll, std::function<void()> onTick) : m_poll(poll)
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(2000);
    m_wake.setSingleShot(true);
    m_wake.setInterval(WakeEarlyMs);
    auto tick = std::make_shared<std::function<void()>>(std::move(onTick));
    QObject::connect(&m_timer, &QTimer::timeout, [tick] {
        if (*tick)
            (*tick)();
    });
    QObject::connect(&m_wake, &QTimer::timeout, [this, tick] {
        // Held or re-armed since the wake was asked for: its tick is no longer wanted.
        if (m_timer.isActive() && *tick)
            (*tick)();
    });
}

void PollTimer::setInterval(uint32_t milliseconds)
{
    // The poll interval may exceed what a timer holds (about 24.8 days): it then runs at the
    // longest one, while the waiting text still shows the interval that was asked for.
    m_timer.setInterval(int(std::min<uint32_t>(milliseconds, std::numeric_limits<int>::max())));
}

void PollTimer::retryIn(int milliseconds)
{
    setInterval(uint32_t(std::max(milliseconds, 0)));
    m_timer.start();
}

void PollTimer::hold()
{
    m_timer.stop();
    m_wake.stop();
}

void PollTimer::resume()
{
    setInterval(m_poll.savedInterval);
    m_timer.start();
}

void PollTimer::quickRepoll()
{
    setInterval(QuickRepollMs);
    m_timer.start();
}

void PollTimer::releaseHold()
{
    m_timer.start();
}

void PollTimer::startOfPass()
{
    m_timer.stop();
    m_wake.stop();
    setInterval(m_poll.savedInterval);
}

void PollTimer::wakeEarly()
{
    if (!m_timer.isActive() || m_wake.isActive() || m_timer.remainingTime() <= WakeEarlyMs)
        return;
    m_wake.start();
}
