#include "platform/OpenWithoutWaiting.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RegularFile::RegularFile(const QString& nativePath) : RegularFile(QFile::encodeName(nativePath)) {}

namespace {

enum class NameLeads { ToTheOpenFile, LinkOfAnother, Elsewhere };

// What the name leads to now, compared with the file opened through it: the name itself may be
// a link, and another may have taken the name between the open and this look.
NameLeads nameLeads(const QByteArray& nativePath, int fd)
{
    struct stat opened {};
    struct stat own {};
    if (::fstat(fd, &opened) != 0 || ::lstat(nativePath.constData(), &own) != 0)
        return NameLeads::Elsewhere;
    if (!S_ISLNK(own.st_mode))
        return own.st_dev == opened.st_dev && own.st_ino == opened.st_ino ? NameLeads::ToTheOpenFile
                                                                          : NameLeads::Elsewhere;
    // The drop folder's writers may make links, but only to what is theirs: a link of theirs to
    // a file of the agent's user (or of a third) would have the agent print and copy it for them.
    const bool trusted = own.st_uid == ::geteuid() || own.st_uid == 0 || own.st_uid == opened.st_uid;
    return trusted ? NameLeads::ToTheOpenFile : NameLeads::LinkOfAnother;
}

} // namespace

RegularFile::RegularFile(const QByteArray& nativePath) : m_fd(openRegularFileForReading(nativePath))
{
    // A name that changes between the open and the look at it is opened again, a few times.
    for (int tries = 1; m_fd >= 0; ++tries) {
        const NameLeads leads = nameLeads(nativePath, m_fd);
        if (leads == NameLeads::ToTheOpenFile)
            break;
        closeDescriptor(m_fd);
        m_fd = -1;
        m_linkOfAnother = leads == NameLeads::LinkOfAnother;
        if (m_linkOfAnother || tries == 3)
            return;
        m_fd = openRegularFileForReading(nativePath);
    }
    if (m_fd < 0) {
        // Refused: say whether for what stands there (a pipe, a device, a folder, a socket) or
        // because nothing readable does.
        struct stat st {};
        m_notRegular = ::stat(nativePath.constData(), &st) == 0 && !S_ISREG(st.st_mode);
        return;
    }
    m_identity = descriptorIdentity(m_fd).value_or(FileIdentity{});
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        closeDescriptor(m_fd);
}

bool RegularFile::unchanged() const
{
    if (m_fd < 0)
        return false;
    const std::optional<FileIdentity> now = descriptorIdentity(m_fd);
    return now && sameContent(*now, m_identity);
}

bool RegularFile::rememberState()
{
    if (m_fd < 0)
        return false;
    const std::optional<FileIdentity> now = descriptorIdentity(m_fd);
    if (!now)
        return false;
    m_identity = *now;
    return true;
}

bool RegularFile::isNamedBy(const QByteArray& nativePath) const
{
    if (m_fd < 0)
        return false;
    const std::optional<FileIdentity> named = targetIdentity(nativePath);
    return named && named->device == m_identity.device && named->inode == m_identity.inode;
}

std::optional<QByteArray> RegularFile::readAt(qint64 offset, qint64 size, QString* error) const
{
    if (m_fd < 0 || offset < 0 || size < 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t step = ::pread(m_fd, bytes.data() + got, size_t(size - got), off_t(offset + got));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (step == 0)
            break; // the end of the file
        got += step;
        // A short read that reaches the size the file is known to have is its end: no second
        // read is needed to learn that.
        if (got < size && offset + got >= m_identity.size)
            break;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

} // namespace platform
