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
    else
        failed(errno); // the flush reports it: the copy cannot be known to be on the disk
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
    bool whole = m_reason.isEmpty();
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
    if (whole)
        m_reason.clear();
    return whole;
}

} // namespace platform
