#include "platform/CloseSignals.h"
#include "platform/FileInUse.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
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

// Names in a /proc folder that are numbers: process ids or descriptor numbers. False when the
// folder cannot be read (the processes of other users).
bool numericEntries(const QByteArray& folder, QStringList& names)
{
    names.clear();
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name && std::strspn(name, "0123456789") == std::strlen(name))
            names << QString::fromLatin1(name);
    }
    ::closedir(dir);
    return true;
}

// Where no lease can be taken: look through the descriptors of every process we may see.
OpenWriters writerInProc(const struct stat& target)
{
    QStringList pids;
    if (!numericEntries("/proc", pids))
        return OpenWriters::Unknown;
    bool allSeen = true;
    QStringList fds;
    for (const QString& pid : pids) {
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd/");
        if (!numericEntries(QFile::encodeName(fdFolder), fds)) {
            // A process of another user, or one that just ended.
            allSeen = allSeen && ::access(QFile::encodeName(fdFolder).constData(), F_OK) != 0;
            continue;
        }
        for (const QString& fd : fds) {
            struct stat st {};
            const QByteArray link = QFile::encodeName(fdFolder + fd);
            if (::stat(link.constData(), &st) != 0 || !sameFile(st, target))
                continue;
            if (openedForWriting(QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo/") + fd))
                return OpenWriters::Some;
        }
    }
    return allSeen ? OpenWriters::None : OpenWriters::Unknown;
}

// A lease broken by a writer signals its holder; the agent gives its leases back at once.
void ignoreLeaseSignalOnce()
{
    static std::once_flag leaseSignalIgnored;
    std::call_once(leaseSignalIgnored, [] { ignoreLeaseSignal(); });
}

// The lease taken and given back at once on a read-only descriptor of the file.
OpenWriters leaseAnswer(int fd, const struct stat& target, bool searchProcesses)
{
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return OpenWriters::None;
    }
    // A read lease is refused exactly while some descriptor has the file open for writing.
    if (errno == EAGAIN)
        return OpenWriters::Some;
    // EACCES (a file of another user) or a file system without leases.
    return searchProcesses ? writerInProc(target) : OpenWriters::Unknown;
}

} // namespace

OpenWriters openWriters(const QString& nativeFilePath, bool searchProcesses)
{
    return openWriters(QFile::encodeName(nativeFilePath), searchProcesses);
}

OpenWriters openWriters(const QByteArray& name, bool searchProcesses)
{
    ignoreLeaseSignalOnce();

    struct stat target {};
    if (name.isEmpty() || ::stat(name.constData(), &target) != 0)
        return OpenWriters::None;
    if (!S_ISREG(target.st_mode))
        return OpenWriters::None;

    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return searchProcesses ? writerInProc(target) : OpenWriters::Unknown;
    const OpenWriters writers = leaseAnswer(fd, target, searchProcesses);
    ::close(fd);
    return writers;
}

OpenWriters openWritersOfHeld(int fd, bool searchProcesses)
{
    ignoreLeaseSignalOnce();

    struct stat target {};
    if (fd < 0 || ::fstat(fd, &target) != 0 || !S_ISREG(target.st_mode))
        return OpenWriters::None;
    return leaseAnswer(fd, target, searchProcesses);
}

bool isFileInUse(const QString& nativeFilePath)
{
    return openWriters(nativeFilePath) == OpenWriters::Some;
}

bool hasOpenWriter(const QString& nativeFilePath)
{
    const QByteArray name = QFile::encodeName(nativeFilePath);
    struct stat target {};
    if (name.isEmpty() || ::stat(name.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    return writerInProc(target) == OpenWriters::Some;
}

qint64 msSinceChange(const QString& nativeFilePath)
{
    return msSinceChange(QFile::encodeName(nativeFilePath));
}

qint64 msSinceChange(const QByteArray& nativeFilePath)
{
    struct stat st {};
    if (::stat(nativeFilePath.constData(), &st) != 0)
        return -1;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec - st.st_ctim.tv_sec) * 1000 + (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000;
}

} // namespace platform
