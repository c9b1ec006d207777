/*
 * Lists, examines and removes files through POSIX calls on raw byte names, without converting them
 * to text. A listing reads one folder entry at a time, lets the caller refuse it by name, then
 * checks its type and hands it over with its time. The other functions each work on a single path
 * and keep nothing between calls.
 */
#include "platform/SpoolFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QDateTime modifiedTime(const struct stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

} // namespace

void listRegularFiles(const QByteArray& nativeFolder,
                      const std::function<bool(const QByteArray& name)>& wanted,
                      const std::function<bool(ListedFile file)>& found)
{
    DIR* dir = ::opendir(nativeFolder.isEmpty() ? "." : nativeFolder.constData());
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // Copied, because the next readdir may overwrite the entry.
        QByteArray name(entry->d_name);
        if (name == "." || name == ".." || !wanted(name))
            continue;
        // A link that leads somewhere other than a folder is listed too, so that whoever
        // takes the name can say what stands behind it; a broken link is not.
        struct stat own {};
        // Looked up relative to the open folder, so no path has to be joined. A file that vanished
        // since it was read is skipped.
        if (::fstatat(folderFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        struct stat st = own;
        if (S_ISLNK(own.st_mode)) {
            // Overwrites st with the link's target, whose time is then reported.
            if (::fstatat(folderFd, entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode))
                continue;
        } else if (!S_ISREG(own.st_mode)) {
            continue;
        }
        if (!found(ListedFile{std::move(name), modifiedTime(st)}))
            break;
    }
    ::closedir(dir);
}

FileState fileState(const QByteArray& nativePath)
{
    FileState state;
    struct stat st {};
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0)
        return state;
    state.exists = true;
    state.size = qint64(st.st_size);
    state.modified = modifiedTime(st);
    return state;
}

bool exists(const QByteArray& nativePath)
{
    struct stat st {};
    return !nativePath.isEmpty() && ::stat(nativePath.constData(), &st) == 0;
}

bool removeFile(const QByteArray& nativePath, QString* error)
{
    if (nativePath.isEmpty())
        return false;
    // A name that is already gone counts as removed, so a repeated removal succeeds.
    if (::unlink(nativePath.constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace platform
