#include "platform/FolderMode.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

namespace {

constexpr unsigned privateFolder = 0700;
constexpr unsigned usualMask = 022;

// The file mode mask, read without changing it (umask() would, for every thread).
unsigned processMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return usualMask;
    // Read whole: a /proc file has no size, so it is always "at its end".
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
        return ok ? mask & 0777 : usualMask;
    }
    return usualMask;
}

} // namespace

unsigned folderModeCeiling(const QString& nativeReference)
{
    const unsigned allowed = 0777 & ~processMask();
    if (nativeReference.isEmpty())
        return allowed;
    struct stat st {};
    if (::stat(QFile::encodeName(nativeReference).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return privateFolder;
    // The agent itself always needs its own folders whole.
    return (unsigned(st.st_mode) & allowed) | privateFolder;
}

bool setFolderMode(const QString& nativeFolder, unsigned bits)
{
    return ::chmod(QFile::encodeName(nativeFolder).constData(), mode_t(bits & 0777)) == 0;
}

} // namespace platform
