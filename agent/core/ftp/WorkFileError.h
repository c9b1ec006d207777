#pragma once
#include "FtpError.h"

// A download that could not be written into the work folder (full, read-only, gone): the
// trouble is on this machine, not on the server, and the file stays on the server.
class WorkFileError : public FtpError {
public:
    WorkFileError(const QString& localPath, const QString& reason)
        : FtpError(QStringLiteral("Get: cannot write ") + localPath + QStringLiteral(": ") + reason),
          m_reason(reason)
    {
    }
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
