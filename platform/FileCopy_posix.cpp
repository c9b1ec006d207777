#include "platform/DiskFlush.h"
#include "platform/FileCopy.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

bool copyFileReplacing(const QString& nativeSource, const QString& nativeTarget)
{
    return copyFileReplacing(QFile::encodeName(nativeSource), QFile::encodeName(nativeTarget));
}

bool copyFileReplacing(const QByteArray& nativeSource, const QByteArray& nativeTarget, DiskFlush* later)
{
    const RegularFile source(nativeSource);
    return source.isOpen() && copyFileReplacing(source.descriptor(), nativeTarget, later);
}

bool copyFileReplacing(int sourceDescriptor, const QString& nativeTarget)
{
    return copyFileReplacing(sourceDescriptor, QFile::encodeName(nativeTarget));
}

bool copyFileReplacing(int sourceDescriptor, const QByteArray& nativeTarget, DiskFlush* later)
{
    struct stat st {};
    if (::fstat(sourceDescriptor, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::lseek(sourceDescriptor, 0, SEEK_SET) != 0)
        return false;
    ReplacingFile target(nativeTarget, unsigned(st.st_mode) & 0777u);
    if (!target.open())
        return false;
    constexpr size_t chunkSize = 256 * 1024;
    QByteArray buffer(qsizetype(chunkSize), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(sourceDescriptor, buffer.data(), chunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!target.write(buffer.constData(), got))
            return false;
    }
    if (later) {
        target.setFlushToDisk(false);
        later->keepFile(target.descriptor());
    }
    if (!target.commit())
        return false;
    if (later)
        later->keepFolder(folderOf(nativeTarget));
    return true;
}

} // namespace platform
