#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// Tells the service manager that started the agent (systemd, Type=notify) how it is doing.
// Each call is a no-op that answers false when no manager listens (no NOTIFY_SOCKET).
// Called from the window thread. An empty status leaves the manager's status line alone.
bool notifyReady(const QString& status);
bool notifyStatus(const QString& status);
bool notifyStopping();
bool notifyWatchdog();

// Hands the service over to another process (the agent's new copy): the manager watches that
// one from now on, and this one may end.
bool notifyMainPid(qint64 pid);

// The variables by which the manager reaches this process, to be kept from the programs it
// starts: all of them, or for its own successor only the one that names this process.
QStringList serviceManagerVariables(bool successor);

// How often the manager wants to hear that the agent is responsive: half its watchdog
// time-out, in milliseconds; 0 when it keeps no watchdog on this process.
int watchdogPingIntervalMs();

} // namespace platform
