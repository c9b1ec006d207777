#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RegularFile::RegularFile(const QString& nativePath)
{
    // O_NONBLOCK: the open of a pipe without a writer returns at once instead of waiting for
    // one; on a regular file it changes nothing.
    const QByteArray name = QFile::encodeName(nativePath);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        // A socket cannot be opened at all; an unreadable regular file is no odd name.
        m_notRegular = ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode);
        return;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_notRegular = true;
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_identity = descriptorIdentity(fd).value_or(FileIdentity{});
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RegularFile::unchanged() const
{
    if (m_fd < 0)
        return false;
    const std::optional<FileIdentity> now = descriptorIdentity(m_fd);
    return now && sameContent(*now, m_identity);
}

} // namespace platform
