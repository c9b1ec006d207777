#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// What this process can know of the writers of an existing regular file.
enum class OpenWriters {
    Some,   // a process has it open for writing
    None,   // no process has it open for writing
    Unknown // neither a lease nor the process table could answer (a file and writers of other users)
};
// searchProcesses false: only the lease answers (cheap); where it cannot, Unknown.
OpenWriters openWriters(const QString& nativeFilePath, bool searchProcesses = true);
// The same for a name as the file system holds it.
OpenWriters openWriters(const QByteArray& nativeFilePath, bool searchProcesses = true);
// The same for a file the caller already holds open for reading only: the lease is tried on
// that descriptor, so the file is not opened again.
OpenWriters openWritersOfHeld(int readOnlyDescriptor, bool searchProcesses = true);

// Milliseconds since the file's status last changed (a write, a rename, a mode change), from
// its change time, which no writer can set; -1 when it cannot be read.
qint64 msSinceChange(const QString& nativeFilePath);
qint64 msSinceChange(const QByteArray& nativeFilePath);

// True while another process holds the existing file open for writing. A missing file is
// not in use.
bool isFileInUse(const QString& nativeFilePath);

// The slower way to the same answer, used where no lease can be taken (a file of another
// user): looks through the open descriptors of every process that may be inspected.
bool hasOpenWriter(const QString& nativeFilePath);

} // namespace platform
