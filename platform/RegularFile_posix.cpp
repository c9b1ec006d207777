#include "platform/OpenWithoutWaiting.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RegularFile::RegularFile(const QString& nativePath) : RegularFile(QFile::encodeName(nativePath)) {}

RegularFile::RegularFile(const QByteArray& nativePath) : m_fd(openRegularFileForReading(nativePath))
{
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

} // namespace platform
