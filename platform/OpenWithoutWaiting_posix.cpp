#include "platform/OpenWithoutWaiting.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Back to waiting writes and reads once the open is done: a terminal or a pipe with a reader
// then behaves as with a plain open.
int withoutNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// A link under the name is followed when the agent's user or root made it, or the owner of the
// file it leads to: a log in a folder that others may write to (/tmp) is never a way for them
// to have the agent append to a file of its own or of a third. Another user's link is followed
// only to a file that is there already. Returns the descriptor, or -1 with errno set.
int openThroughLink(const QByteArray& name, int flags)
{
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0)
        return -1;
    const bool trusted = link.st_uid == ::geteuid() || link.st_uid == 0;
    const int fd = ::open(name.constData(), trusted ? flags : flags & ~O_CREAT, 0666);
    if (fd < 0 || trusted)
        return fd;
    struct stat target {};
    if (::fstat(fd, &target) != 0 || target.st_uid != link.st_uid) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int openAppendWithoutWaiting(const QString& nativePath)
{
    const QByteArray name = QFile::encodeName(nativePath);
    // A pipe without a reader answers ENXIO here instead of blocking.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.constData(), flags | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP)
        fd = openThroughLink(name, flags);
    if (fd < 0)
        return -1;
    // A pipe's reader may stop reading: a write that would wait for it fails instead, as a write
    // to a full disk does, so that the agent never hangs on its log.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return fd;
    return withoutNonBlocking(fd);
}

int openRegularFileForReading(const QString& nativePath)
{
    return openRegularFileForReading(QFile::encodeName(nativePath));
}

int openRegularFileForReading(const QByteArray& name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return withoutNonBlocking(fd);
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
