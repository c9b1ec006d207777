/*
 * Passes a byte array from one process to the program it starts, through an anonymous memory file.
 * The starter fills and seals the file in SealedBytes, then holds an InheritedBytes around the
 * start so that the descriptor survives it. The started program calls takeHandedBytes, which finds
 * the descriptor's number in an environment variable, checks the seals and reads the content. The
 * SealedBytes must outlive the InheritedBytes made from it, which keeps only the number.
 */
#include "platform/HandedBytes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Set by the starter and demanded by the receiver, so both sides must agree on this set.
// F_SEAL_SEAL also keeps further seals from being added.
constexpr int Seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as failure, or the loop could spin for ever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A descriptor number as the variable holds it: digits alone, above the standard streams.
int descriptorOf(const QByteArray& text)
{
    // Nine digits are at most 999999999, which fits an int, so toInt() below cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    const int fd = text.toInt();
    return fd > 2 ? fd : -1;
}

} // namespace

SealedBytes::SealedBytes(const QByteArray& bytes)
{
    const int fd = ::memfd_create("pellax-handover", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return;
    }
    // Sealing comes last, since F_SEAL_WRITE refuses every later write.
    if (!writeAll(fd, bytes) || ::fcntl(fd, F_ADD_SEALS, Seals) != 0) {
        m_error = qt_error_string(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SealedBytes::~SealedBytes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InheritedBytes::InheritedBytes(const SealedBytes& bytes) : m_fd(bytes.descriptor())
{
    // Clearing the descriptor's flags drops FD_CLOEXEC; the started program then has the file
    // under the same number.
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETFD, 0);
}

InheritedBytes::~InheritedBytes()
{
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
}

HandedBytes takeHandedBytes(const char* variable, qint64 maxBytes)
{
    HandedBytes handed;
    const char* value = std::getenv(variable);
    if (!value)
        return handed;
    handed.offered = true;
    // Copied first: value points into the environment, which unsetenv() changes.
    const QByteArray text(value);
    ::unsetenv(variable);

    const int fd = descriptorOf(text);
    if (fd < 0) {
        handed.problem = QStringLiteral("no descriptor number");
        return handed;
    }
    // Only what a starter hands over is taken: a memory file sealed against every change.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & Seals) != Seals) {
        handed.problem = QStringLiteral("descriptor %1 holds no sealed memory file").arg(fd);
        return handed;
    }
    // Ours from here: no program this one starts inherits it, whatever it holds.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        handed.problem = QStringLiteral("descriptor %1 cannot be read").arg(fd);
    } else if (status.st_size > maxBytes) {
        handed.problem = QStringLiteral("%1 bytes, more than %2").arg(status.st_size).arg(maxBytes);
    } else {
        // The seals fix the size, so what fstat() gave still holds while reading.
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            // Reads at explicit offsets, because an inherited descriptor shares its file position
            // with the starter, whose writes left it at the end.
            const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // An empty file gives an empty array here, which differs from no bytes at all.
        if (done == bytes.size())
            handed.bytes = bytes;
        else
            handed.problem = QStringLiteral("descriptor %1 could not be read whole").arg(fd);
    }
    ::close(fd);
    return handed;
}

} // namespace platform
