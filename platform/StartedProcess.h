#pragma once
#include <QtGlobal>

namespace platform {

// A process this one started and may have to reach later (the agent's new copy). Held by a
// process descriptor taken right after the start, so that a signal meant for it never reaches
// another process that took its number after it ended. Closed when the object goes.
class StartedProcess {
public:
    StartedProcess() = default;
    explicit StartedProcess(qint64 pid);
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
    StartedProcess(StartedProcess&& other) noexcept;
    StartedProcess& operator=(StartedProcess&& other) noexcept;

    bool isHeld() const { return m_fd >= 0; }
    // Sends it SIGTERM, as the system asks a process to close. False when it is gone or was
    // never held.
    bool askToClose() const;

private:
    int m_fd = -1;
};

} // namespace platform
