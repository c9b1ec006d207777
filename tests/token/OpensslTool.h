#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStringList>

// Runs the openssl command line tool with the given input; on failure the answer starts
// with "openssl", which no ciphertext of a test is compared to.
inline QByteArray runOpenssl(const QStringList& arguments, const QByteArray& input)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted())
        return "openssl did not start";
    openssl.write(input);
    openssl.closeWriteChannel();
    openssl.waitForFinished(-1);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return "openssl failed: " + openssl.readAllStandardError();
    return openssl.readAllStandardOutput();
}

// The key is taken as text: openssl gets the hexadecimal form of its ASCII codes.
inline QString keyHex(const QString& key)
{
    return QString::fromLatin1(key.toLatin1().toHex());
}
