#include "platform/ReplacingFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int sideNameTries = 16;

QByteArray randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix;
    for (int i = 0; i < 10; ++i)
        suffix += letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))];
    return suffix;
}

// The longest file name the usual file systems take (NAME_MAX).
constexpr qsizetype longestName = 255;

// A side name beside the target: its name with a random suffix, the name cut short where both
// would be longer than a file name may be (a job named as long as allowed is copied too).
QByteArray sideNameOf(const QByteArray& target)
{
    const QByteArray suffix = '.' + randomSuffix();
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray name = target.mid(slash + 1);
    return target.left(slash + 1) + name.left(longestName - suffix.size()) + suffix;
}

// The folder part of a name, "." for a bare one.
QByteArray folderOf(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : name.left(slash);
}

} // namespace

ReplacingFile::ReplacingFile(const QString& nativeTarget, unsigned permissions)
    : ReplacingFile(QFile::encodeName(nativeTarget), permissions)
{
}

ReplacingFile::ReplacingFile(const QByteArray& nativeTarget, unsigned permissions)
    : m_target(nativeTarget), m_permissions(permissions & 0777)
{
}

QString ReplacingFile::sideName() const
{
    return QFile::decodeName(m_sideName);
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open()
{
    discard();
    const int fd = ::open(folderOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        m_fd = fd;
        return true;
    }
    // A file system without unnamed files answers one of these; anything else is a real refusal.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    return openNamed();
}

bool ReplacingFile::openNamed()
{
    for (int attempt = 0; attempt < sideNameTries; ++attempt) {
        const QByteArray side = sideNameOf(m_target);
        const QByteArray& name = side;
        // O_EXCL never opens what already stands under the name, a link included; the side
        // file starts private and gets its final bits only when it is whole.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_sideName = side;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ReplacingFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return false;
    bool whole = ::fchmod(m_fd, mode_t(m_permissions)) == 0 && (!m_flush || ::fsync(m_fd) == 0);
    bool placed = false;
    if (whole && m_sideName.isEmpty()) {
        // Where nothing stands under the name yet, the whole file gets it at once, and a kill
        // at any moment leaves no side name behind; linkat never follows what stands there.
        placed = linkUnnamed(m_target);
        whole = placed || (errno == EEXIST && nameUnnamed());
    }
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!whole || !closed) {
        if (placed)
            ::unlink(m_target.constData());
        discard();
        return false;
    }
    // rename() replaces the name itself: a link standing there is not followed.
    if (!placed && ::rename(m_sideName.constData(), m_target.constData()) != 0) {
        discard();
        return false;
    }
    m_sideName.clear();
    return true;
}

bool ReplacingFile::linkUnnamed(const QByteArray& name) const
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool ReplacingFile::nameUnnamed()
{
    // Something stands under the final name: the whole file gets a side name first and is then
    // renamed over it.
    for (int attempt = 0; attempt < sideNameTries; ++attempt) {
        const QByteArray side = sideNameOf(m_target);
        if (linkUnnamed(side)) {
            m_sideName = side;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void ReplacingFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_sideName.isEmpty()) {
        ::unlink(m_sideName.constData());
        m_sideName.clear();
    }
}

unsigned newFileMode()
{
    // Read, not set and restored: umask() would change it for every thread at once.
    static const unsigned mode = [] {
        unsigned mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const unsigned read = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        mask = read;
                }
            }
        }
        return 0666u & ~mask;
    }();
    return mode;
}

} // namespace platform
