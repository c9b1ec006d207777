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
    int descriptor() const { return m_fd; }
    // The file as it was when opened.
    const FileIdentity& identity() const { return m_identity; }
    // The open file still has the content it had when it was opened (its name may hold
    // another file by now).
    bool unchanged() const;

private:
    int m_fd = -1;
    bool m_notRegular = false;
    FileIdentity m_identity;
};

} // namespace platform
