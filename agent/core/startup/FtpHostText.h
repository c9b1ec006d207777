#pragma once
#include <QString>
#include <QtGlobal>

// An FTP host as the operator wrote it, with an optional ":port" after the host. Only a
// whole number from 1 to 65535 after the last ":" counts as a port; otherwise the text is
// the host as it stands and the port is 21.
struct FtpHostText {
    QString host;
    quint16 port = 21;
    bool portGiven = false;

    static FtpHostText split(const QString& text);
    // ":port" when a port was given, else empty.
    QString portSuffix() const;
};
