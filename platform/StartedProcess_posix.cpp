/*
 * Refers to one process through a Linux pidfd, so a SIGTERM sent later cannot reach another
 * process that has since been given the same number.
 */
#include "platform/StartedProcess.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace platform {

StartedProcess::StartedProcess(qint64 pid)
{
    if (pid > 0)
        m_fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

StartedProcess::~StartedProcess()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

StartedProcess::StartedProcess(StartedProcess&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // Leaving -1 behind keeps the two destructors from closing one descriptor twice.
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool StartedProcess::askToClose() const
{
    return m_fd >= 0 && ::syscall(SYS_pidfd_send_signal, m_fd, SIGTERM, nullptr, 0) == 0;
}

} // namespace platform
