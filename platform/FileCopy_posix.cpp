#include "platform/FileCopy.h"
#include "platform/ReplacingFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor however the copy ends.
class SourceFile {
public:
    explicit SourceFile(const QString& nativePath)
        : m_fd(
              ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
    }
    ~SourceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool copyFileReplacing(const QString& nativeSource, const QString& nativeTarget)
{
    const SourceFile source(nativeSource);
    struct stat st {};
    if (source.fd() < 0 || ::fstat(source.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    ReplacingFile target(nativeTarget, unsigned(st.st_mode) & 0777u);
    if (!target.open())
        return false;
    constexpr size_t chunkSize = 256 * 1024;
    QByteArray buffer(qsizetype(chunkSize), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(source.fd(), buffer.data(), chunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!target.write(buffer.constData(), got))
            return false;
    }
    return target.commit();
}

} // namespace platform
