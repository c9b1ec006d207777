#pragma once
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// A spool file opened for reading without ever waiting: a pipe without a writer or a device
// under the name (directly, through a link, or swapped in after the listing) is not kept,
// only a regular file is, as the opened descriptor shows. Closes the descriptor when it goes.
class RegularFile {
public:
    explicit RegularFile(const QString& nativePath);
    // The name as the file system holds it.
    explicit RegularFile(const QByteArray& nativePath);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // True when a regular file was opened.
    bool isOpen() const { return m_fd >= 0; }
    // True when the name holds something other than a regular file (a pipe, a device, a
    // folder, a socket); false for a regular file and for a name that holds nothing.
    bool notRegular() const { return m_notRegular; }
    // True when the name is a link that neither the agent's user, the administrator nor the
    // owner of the file it leads to made: another user's link is no way to have the agent read
    // a file that is not that user's. Such a file is not kept open.
    bool linkOfAnother() const { return m_linkOfAnother; }
    int descriptor() const { return m_fd; }
    // The file as it was when opened.
    const FileIdentity& identity() const { return m_identity; }
    // The open file still has the content it had when it was opened, or when its state was last
    // remembered (its name may hold another file by now).
    bool unchanged() const;
    // The file's present state becomes the one unchanged() compares with: a job that was still
    // written when it was opened is judged by what it holds once it is handed on. False when the
    // state cannot be read.
    bool rememberState();
    // The name still leads to this open file (the same device and inode), whatever it holds now.
    bool isNamedBy(const QByteArray& nativePath) const;

    // Up to size bytes from offset, fewer only where the file ends; the descriptor's own
    // position is left alone. Empty when the read failed; error then gets the system's reason.
    std::optional<QByteArray> readAt(qint64 offset, qint64 size, QString* error = nullptr) const;

private:
    int m_fd = -1;
    bool m_notRegular = false;
    bool m_linkOfAnother = false;
    FileIdentity m_identity;
};

} // namespace platform
