#pragma once
#include "AgentError.h"

// A failure of an FTP operation that is not at the socket level: a negative server reply,
// a reply the client cannot use, a local file that cannot be written.
class FtpError : public AgentError {
public:
    explicit FtpError(const QString& message) : AgentError(QStringLiteral("EFtpError"), message) {}
};
