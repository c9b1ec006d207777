#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The service manager's end of the notification protocol: a datagram socket at path() that
// collects what a program sends to NOTIFY_SOCKET, one message per datagram.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path.toLocal8Bit())
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || m_path.size() >= int(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool isOpen() const { return m_fd >= 0; }
    QByteArray path() const { return m_path; }

    // The next message, or an empty one when none came within the time.
    QByteArray next(int milliseconds = 10000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                return QByteArray(buffer, int(n));
        }
        return {};
    }
    // Messages until one equals or starts with `wanted`; all of them, that one last. Empty
    // when it never came.
    QList<QByteArray> until(const QByteArray& wanted, int milliseconds = 20000)
    {
        QList<QByteArray> seen;
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            const QByteArray m = next(int(std::max<qint64>(1, deadline.remainingTime())));
            if (m.isEmpty())
                break;
            seen << m;
            if (m.startsWith(wanted))
                return seen;
        }
        return {};
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};
