#include "platform/DiskFlush.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

DiskFlush::~DiskFlush()
{
    for (int fd : m_files)
        ::close(fd);
}

void DiskFlush::keepFile(int descriptor)
{
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        m_files.push_back(copy);
    else if (m_keepFailure.isEmpty())
        m_keepFailure = qt_error_string(errno); // the copy cannot be known to be on the disk
}

void DiskFlush::keepFolder(const QByteArray& nativeFolder)
{
    m_folders.insert(nativeFolder);
}

void DiskFlush::failed(int error)
{
    if (m_reason.isEmpty())
        m_reason = qt_error_string(error);
}

bool DiskFlush::flush()
{
    // A failure of an earlier flush is no failure of this one: its jobs were kept and come again.
    m_reason = std::exchange(m_keepFailure, QString());
    bool whole = m_reason.isEmpty();
#ifdef SYNC_FILE_RANGE_WRITE
    // Every copy's data is sent to the disk before the first wait: the disk takes them side by
    // side, and each flush below only waits for what is already under way. A refusal here
    // costs nothing but time, the flushes still decide.
    for (int fd : m_files)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    for (int fd : m_files) {
        if (::fdatasync(fd) != 0) {
            failed(errno);
            whole = false;
        }
        ::close(fd);
    }
    m_files.clear();
    // The names last: a folder entry on the disk must never name data that is not.
    for (const QByteArray& folder : std::as_const(m_folders)) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            failed(errno);
            whole = false;
        }
        if (fd >= 0)
            ::close(fd);
    }
    m_folders.clear();
    return whole;
}

} // namespace platform
