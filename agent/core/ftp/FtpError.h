#pragma once
#include "AgentError.h"

// A failure of an FTP operation that is not at the socket level: a negative server reply,
// a reply the client cannot use, a local file that cannot be written.
// reply: the server's own reply where it refused ("550 Permission denied."), else empty.
class FtpError : public AgentError {
public:
    explicit FtpError(const QString& message, QString reply = {})
        : AgentError(QStringLiteral("EFtpError"), message), m_reply(std::move(reply))
    {
    }
    const QString& reply() const { return m_reply; }

private:
    QString m_reply;
};
