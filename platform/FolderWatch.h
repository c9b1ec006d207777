#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

namespace platform {

// A watch on one folder (not its sub-folders) that sees the files in it being written, by any
// process of any user on this machine: a name is being written from its creation or a write
// until a writer closes it, and whole once it was closed after writing or moved in. Writers
// on other machines of a network file system are not seen. Window thread only.
//
// The descriptor becomes readable when events wait, so the poll can also be woken by it;
// takeArrivals() then says whether a file arrived.
class FolderWatch {
public:
    enum class Seen { Nothing, BeingWritten, Whole };

    explicit FolderWatch(const QString& nativeFolder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system refused the watch (its limits, a folder that went away).
    bool active() const { return m_fd >= 0 && m_watching; }
    // The folder's name still leads to the folder watched. A folder removed while someone
    // holds it open ends its watch only once the last holder lets go, and one moved away is
    // still watched where it went: a folder made under the name is then not this watch's.
    bool watchesTheNamedFolder() const;
    int descriptor() const { return m_fd; }
    const QString& folder() const { return m_folder; }

    // True when a file was closed after writing or moved in since the last call.
    bool takeArrivals();

    // What the watch saw of a file in its folder (the waiting events read first).
    Seen seen(const QString& fileName);
    // The name as the file system holds it.
    Seen seen(const QByteArray& fileName);

private:
    void readEvents();
    void drain(char* buffer, size_t size);
    void forgetWholeNames();

    QString m_folder;
    int m_fd = -1;
    // The descriptor stays open after the folder went, until the watch goes: a notifier on it
    // must never see it closed or given to another file.
    bool m_watching = false;
    bool m_arrived = false;
    uint64_t m_device = 0; // the folder watched
    uint64_t m_inode = 0;
    QHash<QByteArray, bool> m_beingWritten; // name -> still open for writing
};

} // namespace platform
