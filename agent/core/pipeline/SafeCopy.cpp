#include "pipeline/SafeCopy.h"

#include <QFile>
#include <QSaveFile>

bool SafeCopy(const QString& nativeSource, const QString& nativeTarget)
{
    QFile source(nativeSource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes beside the target and renames over it on commit.
    QSaveFile target(nativeTarget);
    target.setDirectWriteFallback(false);
    // Unbuffered: a buffered QSaveFile commits an empty file when the last flush finds the disk
    // full, so every write has to reach the disk, and fail, here.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    constexpr qint64 chunkSize = 256 * 1024;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return false;
        }
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}
