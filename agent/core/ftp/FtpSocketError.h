#pragma once
#include "AgentError.h"

// A socket-level failure of an FTP operation: connection refused, reset or closed, or no
// progress within the time-out. The session is gone; the next operation must reconnect.
class FtpSocketError : public AgentError {
public:
    explicit FtpSocketError(const QString& message) : AgentError(QStringLiteral("EFtpSocketError"), message)
    {
    }
};
