#include "platform/CloseSignals.h"
#include "platform/FileInUse.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The access mode of an open descriptor, from the "flags:" line of its fdinfo (octal).
bool openedForWriting(const QString& fdinfoPath)
{
    QFile info(fdinfoPath);
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("flags:"))
            continue;
        bool ok = false;
        const unsigned long flags = line.mid(6).trimmed().toULong(&ok, 8);
        if (!ok)
            return false;
        const unsigned long mode = flags & O_ACCMODE;
        return mode == O_WRONLY || mode == O_RDWR;
    }
    return false;
}

// Names in a /proc folder that are numbers: process ids or descriptor numbers.
QStringList numericEntries(const QByteArray& folder)
{
    QStringList names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name && std::strspn(name, "0123456789") == std::strlen(name))
            names << QString::fromLatin1(name);
    }
    ::closedir(dir);
    return names;
}

// Where no lease can be taken: look through the descriptors of every process we may see.
bool writerInProc(const struct stat& target)
{
    for (const QString& pid : numericEntries("/proc")) {
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd/");
        for (const QString& fd : numericEntries(QFile::encodeName(fdFolder))) {
            struct stat st {};
            const QByteArray link = QFile::encodeName(fdFolder + fd);
            if (::stat(link.constData(), &st) != 0 || !sameFile(st, target))
                continue;
            if (openedForWriting(QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo/") + fd))
                return true;
        }
    }
    return false;
}

} // namespace

bool isFileInUse(const QString& nativeFilePath)
{
    static std::once_flag leaseSignalIgnored;
    std::call_once(leaseSignalIgnored, [] { ignoreLeaseSignal(); });

    const QByteArray name = QFile::encodeName(nativeFilePath);
    struct stat target {};
    if (name.isEmpty() || ::stat(name.constData(), &target) != 0)
        return false;
    if (!S_ISREG(target.st_mode))
        return false;

    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return writerInProc(target);

    bool inUse = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        // A read lease is refused exactly while some descriptor has the file open for writing.
        inUse = true;
    } else {
        // EACCES (a file of another user) or a file system without leases.
        inUse = writerInProc(target);
    }
    ::close(fd);
    return inUse;
}

bool hasOpenWriter(const QString& nativeFilePath)
{
    const QByteArray name = QFile::encodeName(nativeFilePath);
    struct stat target {};
    if (name.isEmpty() || ::stat(name.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    return writerInProc(target);
}

} // namespace platform
