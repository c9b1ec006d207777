#include "platform/OpenWithoutWaiting.h"

#include <QFile>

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

int openAppendWithoutWaiting(const QString& nativePath)
{
    const QByteArray name = QFile::encodeName(nativePath);
    // A pipe without a reader answers ENXIO here instead of blocking.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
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
