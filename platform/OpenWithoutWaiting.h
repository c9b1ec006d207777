#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Opens for appending, creating a missing file, without waiting for anything: a pipe that no
// one reads is refused at once (where a plain open would wait for a reader for ever), while a
// pipe with a reader, a terminal or a regular file opens. Writes through the descriptor wait
// as usual, except on a pipe or a socket: there a write that would wait for the reader fails
// (EAGAIN). A link under the name is followed only when the agent's user or root made it, or
// it leads to an existing file of the link's owner (else EPERM). Returns the descriptor
// (close-on-exec), or -1.
int openAppendWithoutWaiting(const QString& nativePath);

// Opens a regular file for reading without waiting; a pipe, a device or a folder under the
// name (also one swapped in after a check) is refused. Returns the descriptor, or -1.
int openRegularFileForReading(const QString& nativePath);
// The same for a name as the file system holds it.
int openRegularFileForReading(const QByteArray& nativeName);

// Closes a descriptor that one of the above gave and nothing took over.
void closeDescriptor(int fd);

} // namespace platform
