#include "platform/FolderWatch.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <iterator>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

// Names the watch keeps after their writer closed them; past that the oldest knowledge goes,
// and those files are judged as if the watch had not seen them.
constexpr qsizetype wholeNamesKept = 4096;

} // namespace

FolderWatch::FolderWatch(const QString& nativeFolder) : m_folder(nativeFolder)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (::inotify_add_watch(fd, QFile::encodeName(nativeFolder).constData(), watchedEvents | IN_ONLYDIR) <
        0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_watching = true;
    struct stat st {};
    if (::stat(QFile::encodeName(nativeFolder).constData(), &st) == 0) {
        m_device = uint64_t(st.st_dev);
        m_inode = uint64_t(st.st_ino);
    }
}

bool FolderWatch::watchesTheNamedFolder() const
{
    struct stat st {};
    return active() && ::stat(QFile::encodeName(m_folder).constData(), &st) == 0 &&
           uint64_t(st.st_dev) == m_device && uint64_t(st.st_ino) == m_inode;
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::forgetWholeNames()
{
    for (auto it = m_beingWritten.begin(); it != m_beingWritten.end();)
        it = *it ? std::next(it) : m_beingWritten.erase(it);
}

bool FolderWatch::takeArrivals()
{
    readEvents();
    const bool arrived = m_arrived;
    m_arrived = false;
    return arrived;
}

void FolderWatch::drain(char* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        return;
    }
}

void FolderWatch::readEvents()
{
    if (!active())
        return;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: what the watch knew may be wrong now, and a file may have
                // arrived unseen.
                m_beingWritten.clear();
                m_arrived = true;
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The folder itself went: the watch sees nothing from here on.
                // Read what is left, or a notifier on the descriptor would wake forever.
                m_beingWritten.clear();
                m_watching = false;
                drain(buffer, sizeof buffer);
                return;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const QByteArray name(event->name);
            if (event->mask & (IN_CREATE | IN_MODIFY)) {
                m_beingWritten.insert(name, true);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                if (m_beingWritten.size() >= wholeNamesKept)
                    forgetWholeNames();
                m_beingWritten.insert(name, false);
                m_arrived = true;
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                m_beingWritten.remove(name);
            }
        }
    }
}

FolderWatch::Seen FolderWatch::seen(const QString& fileName)
{
    return seen(QFile::encodeName(fileName));
}

FolderWatch::Seen FolderWatch::seen(const QByteArray& fileName)
{
    readEvents();
    const auto it = m_beingWritten.constFind(fileName);
    if (it == m_beingWritten.constEnd())
        return Seen::Nothing;
    return *it ? Seen::BeingWritten : Seen::Whole;
}

} // namespace platform
