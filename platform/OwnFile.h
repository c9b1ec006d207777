#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The content of a small state file that this user wrote: read only when the name holds a
// regular file of our own user, not through a link and without waiting. Empty when there is
// no such file, when another user's file or a link stands there, or when it is larger than
// maxBytes.
std::optional<QByteArray> readOwnFile(const QString& nativePath, qint64 maxBytes);

} // namespace platform
