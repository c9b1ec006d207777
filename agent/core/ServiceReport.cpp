#include "ServiceReport.h"

#include "platform/ServiceManager.h"

void ServiceReport::statusChanged(const QString& status)
{
    m_status = status;
    // Before READY the manager shows "activating"; the line goes with READY itself.
    if (m_ready)
        platform::notifyStatus(status);
}

void ServiceReport::startUpDone()
{
    if (m_ready)
        return;
    m_ready = true;
    platform::notifyReady(m_status);
    const int interval = platform::watchdogPingIntervalMs();
    if (interval > 0) {
        // A timer of the window thread: a window thread that hangs stops the pings, and the
        // manager restarts the agent.
        connect(&m_watchdog, &QTimer::timeout, this, [] { platform::notifyWatchdog(); });
        m_watchdog.start(interval);
        platform::notifyWatchdog();
    }
}

void ServiceReport::stopping()
{
    if (m_stopping)
        return;
    m_stopping = true;
    platform::notifyStopping();
}
