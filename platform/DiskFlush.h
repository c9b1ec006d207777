#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>
#include <vector>

namespace platform {

// Files written without a flush of their own and the folders that name them, put on the disk
// together by one flush: so many copies cost one wait for the disk instead of one each. Paths
// are native. Not for sharing between threads.
class DiskFlush {
public:
    DiskFlush() = default;
    ~DiskFlush();
    DiskFlush(const DiskFlush&) = delete;
    DiskFlush& operator=(const DiskFlush&) = delete;

    // Keeps a duplicate of the open file's descriptor until the flush; the caller keeps its own.
    // A file that cannot be kept makes the next flush fail.
    void keepFile(int descriptor);
    void keepFolder(const QByteArray& nativeFolder);
    bool empty() const { return m_files.empty() && m_folders.isEmpty() && m_keepFailure.isEmpty(); }
    int files() const { return int(m_files.size()); }

    // The data of every file kept since the last flush, then every kept folder's entries, on the
    // disk; afterwards nothing is kept. False when any of it failed (reason() says why until the
    // next flush); each flush answers for its own files only.
    bool flush();
    const QString& reason() const { return m_reason; }

private:
    void failed(int error);

    std::vector<int> m_files;
    QSet<QByteArray> m_folders;
    QString m_keepFailure; // why a file of the group being kept could not be
    QString m_reason;      // why the last flush failed
};

} // namespace platform
