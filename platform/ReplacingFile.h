#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// A new file for a final name, written without a name of its own where the file system allows
// (so a kill leaves nothing behind), else under an unpredictable side name in the same folder,
// created exclusively and never through a link; when whole it is renamed over the final name.
// Whatever stands under the final name (a link, a pipe, another user's planted file) is
// replaced as a name, never opened or written through. A file that is not committed is
// removed. Paths are native.
class ReplacingFile {
public:
    // permissions: the mode bits the finished file gets (only the 0777 bits are kept).
    ReplacingFile(const QString& nativeTarget, unsigned permissions);
    // The target as the file system holds its name.
    ReplacingFile(const QByteArray& nativeTarget, unsigned permissions);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Without the flush a commit only renames: for a file whose source stays elsewhere until it
    // has been handled (a download the server keeps), where the flush would cost the most.
    void setFlushToDisk(bool on) { m_flush = on; }

    bool open();
    // Every byte reaches the file or the write fails (a full disk): no short write passes.
    bool write(const char* data, qint64 size);
    // Flushes the data to the disk (unless told not to), then renames the side file over the
    // target.
    bool commit();
    void discard();

    int descriptor() const { return m_fd; }
    // The side name while the file has one (empty while it is written without a name).
    QString sideName() const;

private:
    bool openNamed();
    bool nameUnnamed();
    bool linkUnnamed(const QByteArray& name) const;

    QByteArray m_target;
    QByteArray m_sideName;
    unsigned m_permissions;
    int m_fd = -1;
    bool m_flush = true;
};

// The mode bits a file created without a mode of its own gets: 0666 less the process's umask.
unsigned newFileMode();

} // namespace platform
