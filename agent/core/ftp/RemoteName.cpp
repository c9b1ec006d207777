#include "RemoteName.h"

#include <QFile>

namespace {

// The longest name a folder here holds, in bytes (NAME_MAX of Linux file systems).
constexpr qsizetype MaxLocalNameBytes = 255;

} // namespace

bool IsSafeRemoteName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        // Bytes of the listing that are no UTF-8: sent back, the name would address another file.
        if (c == QChar::ReplacementCharacter)
            return false;
    }
    // The download would fail at its rename on every pass, after its transfer.
    return QFile::encodeName(name).size() <= MaxLocalNameBytes;
}
