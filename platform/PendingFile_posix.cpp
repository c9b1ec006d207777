/*
 * Writes a file so that its final name appears only once the content is complete. The order is
 * begin(), write() as often as needed, then place(); begin() may be called again for another file.
 * The folder stays open as a descriptor from begin() on, and the file is created, named and
 * removed relative to it, so a renamed path cannot redirect it. A file without a name is linked
 * into place, one with a side name is renamed, and discard() cleans up in either case.
 */
#include "platform/PendingFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

bool isOutOfRoom(int code)
{
    // A used-up quota counts like a full disk.
    return code == ENOSPC || code == EDQUOT;
}

QString errnoText(int code)
{
    return QString::fromStdString(std::error_code(code, std::generic_category()).message());
}

constexpr mode_t fileMode = 0644; // the agent reads and deletes what it extracted
constexpr mode_t folderMode = 0755;

// The folder's descriptor, or -1 with error set.
int openFolderBelow(const QString& nativeBase, const QStringList& steps, QStringList& created, QString& error)
{
    // Links in the base itself are followed; only the steps below it are opened with O_NOFOLLOW.
    int folder = ::open(QFile::encodeName(nativeBase).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = nativeBase + QStringLiteral(": ") + errnoText(errno);
        return -1;
    }
    QString path = nativeBase;
    for (const QString& step : steps) {
        const QByteArray name = QFile::encodeName(step);
        path += QLatin1Char('/') + step;
        int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(folder, name.constData(), folderMode) == 0)
                created.append(path);
            else if (errno != EEXIST) {
                error = path + QStringLiteral(": ") + errnoText(errno);
                ::close(folder);
                return -1;
            }
            // Opened again whether this call or another process made it: EEXIST may stand for a
            // link or a file, which this open refuses.
            next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // Saved before close(), which may change errno.
        const int code = errno;
        ::close(folder);
        if (next < 0) {
            error = path + QStringLiteral(": ") +
                    (code == ELOOP || code == ENOTDIR ? QStringLiteral("not a folder") : errnoText(code));
            return -1;
        }
        folder = next;
    }
    return folder;
}

} // namespace

bool makeFoldersBelow(const QString& nativeBase, const QStringList& steps, QStringList& created,
                      QString& error)
{
    // Folders made before a later step fails stay on the disk and are listed in created.
    const int folder = openFolderBelow(nativeBase, steps, created, error);
    if (folder < 0)
        return false;
    ::close(folder);
    return true;
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    if (m_file >= 0)
        ::close(m_file);
    // Must come before the folder is closed, as the side name is relative to its descriptor.
    if (!m_sideName.isEmpty() && m_folder >= 0)
        ::unlinkat(m_folder, m_sideName.constData(), 0);
    if (m_folder >= 0)
        ::close(m_folder);
    m_file = -1;
    m_folder = -1;
    m_sideName.clear();
}

bool PendingFile::begin(const QString& nativeBase, const QStringList& steps, QStringList& createdFolders,
                        QString& error)
{
    discard();
    m_folder = openFolderBelow(nativeBase, steps, createdFolders, error);
    if (m_folder < 0)
        return false;
    m_file = m_unnamedAllowed ? ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, fileMode) : -1;
    if (m_file >= 0)
        return true;
    // These codes are taken to mean that unnamed files are not supported here, and lead to the
    // side name. Another error, such as a full disk, ends the attempt.
    if (m_unnamedAllowed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        m_outOfRoom = isOutOfRoom(errno);
        error = errnoText(errno);
        discard();
        return false;
    }
    // No unnamed files here (a network file system): a hidden side name nobody can guess, made
    // exclusively so that a link planted under it is never written through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray side =
            ".unzip-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".part";
        m_file = ::openat(m_folder, side.constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                          fileMode);
        if (m_file >= 0) {
            m_sideName = side;
            return true;
        }
        // Only a name already taken is worth another random one.
        if (errno != EEXIST)
            break;
    }
    m_outOfRoom = isOutOfRoom(errno);
    error = errnoText(errno);
    discard();
    return false;
}

bool PendingFile::write(const char* data, size_t size, int64_t offset, QString& error)
{
    while (size > 0) {
        // May take fewer bytes than asked. If 4 of 10 bytes at offset 100 are written, the next
        // round writes 6 at offset 104.
        const ssize_t done = ::pwrite(m_file, data, size, off_t(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            m_outOfRoom = isOutOfRoom(errno);
            error = errnoText(errno);
            return false;
        }
        if (done == 0) {
            m_outOfRoom = true;
            error = errnoText(ENOSPC);
            return false;
        }
        data += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

PendingFile::Placed PendingFile::place(const QString& fileName, std::optional<int64_t> modifiedSeconds,
                                       QString& error)
{
    if (modifiedSeconds) {
        // The first entry is the access time, left as it is by UTIME_OMIT; the second is the
        // modification time.
        timespec times[2] = {{0, UTIME_OMIT}, {time_t(*modifiedSeconds), 0}};
        ::futimens(m_file, times);
    }
    // The name is given to content that is on the disk, never to blocks still to be allocated.
    if (::fdatasync(m_file) != 0 && errno != EINVAL) {
        m_outOfRoom = isOutOfRoom(errno);
        error = errnoText(errno);
        return Placed::Failed;
    }
    const QByteArray name = QFile::encodeName(fileName);
    int linked = -1;
    if (m_sideName.isEmpty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_file);
        // The /proc entry is a link to the open file, so AT_SYMLINK_FOLLOW is needed to give the
        // name to the file itself. linkat() fails with EEXIST on a taken name and so replaces
        // nothing.
        linked = ::linkat(AT_FDCWD, self, m_folder, name.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc
            linked = ::linkat(m_file, "", m_folder, name.constData(), AT_EMPTY_PATH);
    } else {
        linked = ::renameat2(m_folder, m_sideName.constData(), m_folder, name.constData(), RENAME_NOREPLACE);
        // Without support for RENAME_NOREPLACE, a hard link keeps the same promise, since it never
        // replaces a name; a plain rename would.
        if (linked != 0 && (errno == EINVAL || errno == ENOSYS)) {
            linked = ::linkat(m_folder, m_sideName.constData(), m_folder, name.constData(), 0);
            if (linked == 0)
                ::unlinkat(m_folder, m_sideName.constData(), 0);
        }
        // With the side name cleared, discard() below only closes the descriptors.
        if (linked == 0)
            m_sideName.clear();
    }
    if (linked != 0) {
        const int code = errno;
        m_outOfRoom = isOutOfRoom(code);
        error = errnoText(code);
        // The file is kept after either result, so after NameTaken the caller can call place()
        // again with another name.
        return code == EEXIST ? Placed::NameTaken : Placed::Failed;
    }
    discard();
    return Placed::Done;
}

} // namespace platform
