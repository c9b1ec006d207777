/*
 * Turns the operator's path spelling into POSIX paths, and creates and compares folders. Questions
 * of identity are put to the file system first, with cleaned text as the fallback for folders that
 * do not exist.
 */
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

QString nativePath(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QByteArray shownPath(const QByteArray& nativePath)
{
    return nativePath;
}

QString systemTempFolder()
{
    QString folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool createFolderWithParents(const QString& path, QStringList* made)
{
    const QString native = QDir::cleanPath(nativePath(path));
    if (native.isEmpty())
        return false;
    QStringList missing;
    // Walks up to the nearest existing folder, collecting the missing ones outermost first. With
    // only "/srv" there, "/srv/a/b" gives "/srv/a", then "/srv/a/b". A relative path ends at ".",
    // and the root is its own parent, which stops the walk.
    for (QString folder = native; !QFileInfo(folder).isDir();) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& folder : missing) {
        // Private first: nothing can be put into a folder we made before its bits are set.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
            // Only folders made by this call are listed; one that another process made meanwhile
            // gives EEXIST and is left out.
            if (made)
                made->append(folder);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // EEXIST may also mean that a file has the name, so the result is checked on the disk.
    return QFileInfo(native).isDir();
}

bool isSystemRoot(const QString& upperCasedPath)
{
    return upperCasedPath == QLatin1String("C:/") || upperCasedPath == QLatin1String("C:\\") ||
           upperCasedPath == QLatin1String("/");
}

bool isFileSystemRoot(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return false;
    QString resolved = QFileInfo(nativePath).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist.
    if (resolved.isEmpty())
        resolved = QDir::cleanPath(nativePath);
    return resolved == QLatin1String("/");
}

bool isSameFolder(const QString& nativeA, const QString& nativeB)
{
    if (nativeA.isEmpty() || nativeB.isEmpty())
        return false;
    struct stat a {};
    struct stat b {};
    // Device and inode together identify a folder, whatever links or spelling led to it.
    if (::stat(QFile::encodeName(nativeA).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(nativeB).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return QDir::cleanPath(QDir(nativeA).absolutePath()) == QDir::cleanPath(QDir(nativeB).absolutePath());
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
