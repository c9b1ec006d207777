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
            return;
        }
        // The manager tells senders apart by their credentials, as systemd does.
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool isOpen() const { return m_fd >= 0; }
    QByteArray path() const { return m_path; }
    // The process that sent the message next() returned last.
    qint64 lastSender() const { return m_lastSender; }

    // The next message, or an empty one when none came within the time.
    QByteArray next(int milliseconds = 10000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            iovec part{buffer, sizeof buffer};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(m_fd, &message, 0);
            if (n <= 0)
                continue;
            m_lastSender = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                    ucred credentials{};
                    std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                    m_lastSender = credentials.pid;
                }
            }
            return QByteArray(buffer, int(n));
        }
        return {};
    }
    // Messages until one equals or starts with `wanted` (from `sender` when given); all of
    // them, that one last. Empty when it never came.
    QList<QByteArray> until(const QByteArray& wanted, int milliseconds = 20000, qint64 sender = 0)
    {
        QList<QByteArray> seen;
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            const QByteArray m = next(int(std::max<qint64>(1, deadline.remainingTime())));
            if (m.isEmpty())
                break;
            seen << m;
            if (m.startsWith(wanted) && (sender == 0 || m_lastSender == sender))
                return seen;
        }
        return {};
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    qint64 m_lastSender = 0;
};
