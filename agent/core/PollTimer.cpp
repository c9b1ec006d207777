#include "PollTimer.h"

#include <algorithm>
#include <limits>

PollTimer::PollTimer(const PollState& poll, std::function<void()> onTick) : m_poll(poll)
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(2000);
    QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(onTick)] {
        if (tick)
            tick();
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
    setInterval(m_poll.savedInterval);
}
