#pragma once
#include <QString>

namespace platform {

// A lock that one process at a time holds, seen by every process of any user on this machine,
// and released when the holder ends or dies (also by SIGKILL). Programs the holder starts never
// inherit it. Window thread only.
class ExclusiveLock {
public:
    enum class Outcome {
        Taken,         // held by this process now (or already)
        HeldByAnother, // another process holds it
        Unavailable,   // nothing to lock here (a folder that does not exist, no lock file)
    };

    ExclusiveLock() = default;
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    // A lock on the folder itself: nothing is written into it, so a poll never lists the lock.
    Outcome tryFolder(const QString& nativeFolder);
    // A lock on a file of its own (created when missing, never through a link).
    Outcome tryFile(const QString& nativePath);
    bool held() const { return m_fd >= 0; }
    // Held, on what the path names now: a folder or lock file removed and made again (or
    // replaced) under its name is another one, which the lock on the old one keeps nobody out of.
    bool heldOn(const QString& nativePath) const;
    void release();

private:
    Outcome lock(int fd);
    int m_fd = -1;
};

// Where lock files of this machine go: /run/lock when it can be written, else the temporary
// folder. Ends with a separator.
QString lockFileFolder();

} // namespace platform
