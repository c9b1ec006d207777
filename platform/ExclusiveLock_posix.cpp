#include "platform/ExclusiveLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ExclusiveLock::~ExclusiveLock()
{
    release();
}

void ExclusiveLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ExclusiveLock::heldOn(const QString& nativePath) const
{
    struct stat locked {};
    struct stat named {};
    return m_fd >= 0 && ::fstat(m_fd, &locked) == 0 &&
           ::stat(QFile::encodeName(nativePath).constData(), &named) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
}

ExclusiveLock::Outcome ExclusiveLock::lock(int fd)
{
    // flock: held by the open file description, gone with the last descriptor (the process's
    // end or death); close-on-exec keeps it from started programs.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return Outcome::Taken;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::Unavailable;
}

ExclusiveLock::Outcome ExclusiveLock::tryFolder(const QString& nativeFolder)
{
    if (held())
        return Outcome::Taken;
    const int fd = ::open(QFile::encodeName(nativeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::Unavailable;
    return lock(fd);
}

ExclusiveLock::Outcome ExclusiveLock::tryFile(const QString& nativePath)
{
    if (held())
        return Outcome::Taken;
    // Readable by all, so that an agent of another user can lock it too.
    const int fd = ::open(QFile::encodeName(nativePath).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return Outcome::Unavailable;
    return lock(fd);
}

QString lockFileFolder()
{
    const QString runLock = QStringLiteral("/run/lock");
    if (::access(QFile::encodeName(runLock).constData(), W_OK | X_OK) == 0)
        return runLock + QLatin1Char('/');
    QString temp = QDir::tempPath();
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    return temp;
}

} // namespace platform
