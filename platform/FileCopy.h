#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

class DiskFlush;
class RegularFile;

// Copies a regular file to the target through a ReplacingFile: a crash never leaves half a
// copy under the target's name, a link standing there is replaced and never written
// through, and the copy keeps the source's permission bits (never wider). Paths are native.
// Returns false when no copy was made; the target is then unchanged. A source that changed
// while it was copied (its size or times differ after the copy) gives no copy either: its bytes
// would be neither the old file nor the new one.
bool copyFileReplacing(const QString& nativeSource, const QString& nativeTarget);

// The same from a regular file already open for reading (read from its start): the file
// handed to the engine, even when its name holds another by now.
bool copyFileReplacing(int sourceDescriptor, const QString& nativeTarget);

// The same for names as the file system holds them. With a later flush the copy is named
// without waiting for the disk, and the copy and its folder are kept for that flush.
bool copyFileReplacing(const QByteArray& nativeSource, const QByteArray& nativeTarget,
                       DiskFlush* later = nullptr);
bool copyFileReplacing(int sourceDescriptor, const QByteArray& nativeTarget, DiskFlush* later = nullptr);

enum class HeldCopy {
    Made,
    Failed,
    SourceChanged, // before or during the copy: nothing was copied
};

// The same from a file held open since it was handed on, only while it still holds what it held
// then (as RegularFile::unchanged() sees it), from before the copy to its end; says which way
// it went.
HeldCopy copyHeldFile(const RegularFile& source, const QByteArray& nativeTarget, DiskFlush* later = nullptr);

} // namespace platform
