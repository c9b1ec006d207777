/*
 * Starts from the whole text as host with port 21 and returns that unchanged at the first failed
 * check, so a bad port stays part of the host.
 */
#include "FtpHostText.h"

FtpHostText FtpHostText::split(const QString& text)
{
    FtpHostText result;
    result.host = text;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return result;
    const QString digits = text.mid(colon + 1);
    // Five digits at most keep toInt from overflowing; "files:2121" passes.
    if (digits.isEmpty() || digits.size() > 5)
        return result;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return result;
    }
    const int port = digits.toInt();
    if (port < 1 || port > 65535)
        return result;
    result.host = text.left(colon);
    result.port = static_cast<quint16>(port);
    result.portGiven = true;
    return result;
}

QString FtpHostText::portSuffix() const
{
    return portGiven ? QLatin1Char(':') + QString::number(port) : QString();
}
