#include "platform/DiskFlush.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

bool readWhole(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// The target already holds exactly the source's bytes and mode (a job printed again after a
// crash cut its group short): it is kept for the flush instead of being replaced, which would
// name the new copy aside for a moment, and a kill then would leave that name behind. Only a
// regular file of the agent's own: a link under the name is never opened.
bool sameCopyStands(int sourceDescriptor, const struct stat& source, const QByteArray& nativeTarget,
                    DiskFlush& later)
{
    const int fd = ::open(nativeTarget.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == source.st_size &&
                st.st_uid == ::geteuid() && (st.st_mode & 07777) == (source.st_mode & 0777) &&
                ::lseek(sourceDescriptor, 0, SEEK_SET) == 0;
    constexpr size_t chunkSize = 64 * 1024;
    QByteArray mine(qsizetype(chunkSize), Qt::Uninitialized);
    QByteArray theirs(qsizetype(chunkSize), Qt::Uninitialized);
    for (off_t left = st.st_size; same && left > 0;) {
        const size_t step = size_t(std::min<off_t>(left, off_t(chunkSize)));
        same = readWhole(sourceDescriptor, mine.data(), step) && readWhole(fd, theirs.data(), step) &&
               std::memcmp(mine.constData(), theirs.constData(), step) == 0;
        left -= off_t(step);
    }
    if (same) {
        later.keepFile(fd);
        later.keepFolder(folderOf(nativeTarget));
    }
    ::close(fd);
    return same;
}

enum class Copied { Whole, Failed, NotHere };

// The file from the descriptor's position to its end, copied by the kernel without passing
// through the agent (a file system may even share the blocks). NotHere, with nothing written,
// where the kernel cannot copy between these two files; the caller then reads and writes.
Copied copyInKernel(int from, int to, off_t sizeHint)
{
    bool first = true;
    off_t copied = 0;
    for (;;) {
        // The size seen before asks for the whole file at once. A short copy that reaches that
        // size is the file's end; any other goes on to the end, so a file that grew meanwhile is
        // still copied whole.
        const size_t ask = size_t(std::max<off_t>(sizeHint, 64 * 1024));
        const ssize_t got = ::copy_file_range(from, nullptr, to, nullptr, ask, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const bool unsupported =
                errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF;
            return first && unsupported ? Copied::NotHere : Copied::Failed;
        }
        if (got == 0)
            return Copied::Whole;
        first = false;
        copied += got;
        if (size_t(got) < ask && copied >= sizeHint)
            return Copied::Whole;
    }
}

bool copyThroughBuffer(int from, ReplacingFile& target)
{
    constexpr size_t chunkSize = 256 * 1024;
    QByteArray buffer(qsizetype(chunkSize), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), chunkSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!target.write(buffer.constData(), got))
            return false;
    }
}

// The copy is of this state of the source: the same device, inode, size and times after it as
// before. Nothing a writer does to the content leaves them all as they were, since the change
// time cannot be set back.
bool unchangedSince(int sourceDescriptor, const FileIdentity& before)
{
    const std::optional<FileIdentity> after = descriptorIdentity(sourceDescriptor);
    return after && *after == before;
}

// handedOn: the state the copy must be of, where the file was handed on before.
HeldCopy copyFrom(int sourceDescriptor, const struct stat& st, const QByteArray& nativeTarget,
                  DiskFlush* later, const FileIdentity* handedOn = nullptr)
{
    const std::optional<FileIdentity> before = descriptorIdentity(sourceDescriptor);
    if (!before)
        return HeldCopy::Failed;
    if (handedOn && !sameContent(*before, *handedOn))
        return HeldCopy::SourceChanged; // its bytes are no longer what was handed on
    if (later && sameCopyStands(sourceDescriptor, st, nativeTarget, *later)) {
        // Compared with a source that changed meanwhile, the copy standing there is kept for the
        // flush all the same (it harms nothing), but it is not this file's.
        return unchangedSince(sourceDescriptor, *before) ? HeldCopy::Made : HeldCopy::SourceChanged;
    }
    if (::lseek(sourceDescriptor, 0, SEEK_SET) != 0)
        return HeldCopy::Failed;
    ReplacingFile target(nativeTarget, unsigned(st.st_mode) & 0777u);
    if (!target.open())
        return HeldCopy::Failed;
    const Copied copied = copyInKernel(sourceDescriptor, target.descriptor(), st.st_size);
    if (copied == Copied::Failed ||
        (copied == Copied::NotHere && !copyThroughBuffer(sourceDescriptor, target)))
        return HeldCopy::Failed;
    // A writer at work during the copy left it short, long or mixed: it is never named.
    if (!unchangedSince(sourceDescriptor, *before))
        return HeldCopy::SourceChanged;
    if (later) {
        target.setFlushToDisk(false);
        later->keepFile(target.descriptor());
    }
    if (!target.commit())
        return HeldCopy::Failed;
    if (later)
        later->keepFolder(folderOf(nativeTarget));
    return HeldCopy::Made;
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
    if (::fstat(sourceDescriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return copyFrom(sourceDescriptor, st, nativeTarget, later) == HeldCopy::Made;
}

HeldCopy copyHeldFile(const RegularFile& source, const QByteArray& nativeTarget, DiskFlush* later)
{
    struct stat st {};
    if (!source.isOpen() || ::fstat(source.descriptor(), &st) != 0 || !S_ISREG(st.st_mode))
        return HeldCopy::Failed;
    return copyFrom(source.descriptor(), st, nativeTarget, later, &source.identity());
}

} // namespace platform
