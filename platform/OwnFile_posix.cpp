/*
 * Reads a small file whole, after checking on the open descriptor that it is a regular file of
 * this user within the size limit.
 */
#include "platform/OwnFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QByteArray> readOwnFile(const QString& nativePath, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(nativePath).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> content;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= maxBytes) {
        QByteArray bytes;
        char buffer[8192];
        ssize_t got = 0;
        // The file may grow after fstat(), so the size is checked again while reading; only a
        // clean end of file within the limit gives content.
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= maxBytes)
            bytes.append(buffer, got);
        if (got == 0 && bytes.size() <= maxBytes)
            content = bytes;
    }
    ::close(fd);
    return content;
}

} // namespace platform
