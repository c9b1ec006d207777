#pragma once
#include <QString>

namespace platform {

// Tells the service manager that started the agent (systemd, Type=notify) how it is doing.
// Each call is a no-op that answers false when no manager listens (no NOTIFY_SOCKET).
// Called from the window thread. An empty status leaves the manager's status line alone.
bool notifyReady(const QString& status);
bool notifyStatus(const QString& status);
bool notifyStopping();
bool notifyWatchdog();

// How often the manager wants to hear that the agent is responsive: half its watchdog
// time-out, in milliseconds; 0 when it keeps no watchdog on this process.
int watchdogPingIntervalMs();

} // namespace platform
