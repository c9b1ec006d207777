/*
 * Builds the newline-separated KEY=value messages of the systemd notification protocol and passes
 * them to sd_notify through one helper. The watchdog interval is read from the environment on each
 * call.
 */
#include "platform/ServiceManager.h"

#include <algorithm>
#include <climits>
#include <systemd/sd-daemon.h>

namespace platform {

namespace {

// A status line ends at its first line break: the protocol separates fields by them.
QByteArray statusField(const QString& status)
{
    QString line = status.section(QLatin1Char('\n'), 0, 0);
    line.remove(QLatin1Char('\r'));
    return "STATUS=" + line.toUtf8();
}

bool send(const QByteArray& state)
{
    // sd_notify answers 0 without a NOTIFY_SOCKET and a negative number on failure; both become
    // false. The first argument 0 keeps the variable for later calls.
    return ::sd_notify(0, state.constData()) > 0;
}

} // namespace

bool notifyReady(const QString& status)
{
    return send(status.isEmpty() ? QByteArray("READY=1") : "READY=1\n" + statusField(status));
}

bool notifyStatus(const QString& status)
{
    return send(statusField(status));
}

bool notifyStopping()
{
    return send("STOPPING=1");
}

bool notifyWatchdog()
{
    return send("WATCHDOG=1");
}

bool notifyMainPid(qint64 pid)
{
    return pid > 0 && send("MAINPID=" + QByteArray::number(pid));
}

QStringList serviceManagerVariables(bool successor)
{
    if (successor)
        return {QStringLiteral("WATCHDOG_PID")};
    return {QStringLiteral("NOTIFY_SOCKET"), QStringLiteral("WATCHDOG_USEC"), QStringLiteral("WATCHDOG_PID")};
}

int watchdogPingIntervalMs()
{
    uint64_t microseconds = 0;
    if (::sd_watchdog_enabled(0, &microseconds) <= 0 || microseconds == 0)
        return 0;
    // Halves and turns microseconds into milliseconds at once: 30000000 gives 15000. Below 2000
    // the result is 0, raised to 1 because 0 means no watchdog.
    const uint64_t half = microseconds / 2000;
    return half == 0 ? 1 : static_cast<int>(std::min<uint64_t>(half, INT_MAX));
}

} // namespace platform
