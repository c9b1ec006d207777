#include "platform/NativePath.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString nativePath(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString systemTempFolder()
{
    QString folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool createFolderWithParents(const QString& path)
{
    const QString native = nativePath(path);
    if (native.isEmpty())
        return false;
    QDir().mkpath(native);
    return QFileInfo(native).isDir();
}

bool isSystemRoot(const QString& upperCasedPath)
{
    return upperCasedPath == QLatin1String("C:/") || upperCasedPath == QLatin1String("C:\\") ||
           upperCasedPath == QLatin1String("/");
}

QString hostSystemLabel()
{
    // Under a compatibility layer drive Z: is the host's root; natively there is no such
    // drive, so only a folder literally named "Z:" in the current folder would answer.
    if (!QFileInfo(QStringLiteral("Z:")).isDir())
        return {};
    return QFileInfo(QStringLiteral("Z:/Users")).isDir() ? QStringLiteral("MacOS") : QStringLiteral("Linux");
}

} // namespace platform
