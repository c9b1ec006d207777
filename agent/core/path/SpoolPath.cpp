/*
 * Keeps a path as bytes and converts to text only on request. Text from the operator passes
 * through platform::nativePath on its way in, while fromNative and fromBytes take names as they
 * are. Splitting and joining work on the bytes, so a name that is no valid text survives folder(),
 * child() and inFolder() unchanged.
 */
#include "path/SpoolPath.h"

#include "helpers/OutsideText.h"
#include "platform/NativePath.h"

#include <QFile>

namespace {

constexpr char separator = '/';

// Letters a-z only: extensions are compared as the file system's old rules did.
QString asciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

} // namespace

SpoolPath::SpoolPath(const QString& text) : m_bytes(QFile::encodeName(platform::nativePath(text))) {}

SpoolPath SpoolPath::fromNative(const QString& native)
{
    return fromBytes(QFile::encodeName(native));
}

SpoolPath SpoolPath::fromBytes(const QByteArray& native)
{
    SpoolPath result;
    result.m_bytes = native;
    return result;
}

QString SpoolPath::native() const
{
    return QFile::decodeName(m_bytes);
}

bool SpoolPath::isText() const
{
    // Bytes that are no valid text don't survive decoding and encoding again, so the comparison
    // fails for them.
    return QFile::encodeName(native()) == m_bytes;
}

QString SpoolPath::shown() const
{
    return EscapedBytes(platform::shownPath(m_bytes));
}

QString SpoolPath::fileName() const
{
    return EscapedBytes(platform::shownPath(nameBytes()));
}

QByteArray SpoolPath::nameBytes() const
{
    // Without a separator lastIndexOf gives -1, so the copy starts at 0 and takes the whole name.
    // A path that ends in a separator gives an empty name.
    return m_bytes.mid(m_bytes.lastIndexOf(separator) + 1);
}

QString SpoolPath::nativeName() const
{
    return QFile::decodeName(nameBytes());
}

SpoolPath SpoolPath::folder() const
{
    const qsizetype at = m_bytes.lastIndexOf(separator);
    SpoolPath result;
    if (at >= 0)
        result.m_bytes = m_bytes.left(at);
    return result;
}

SpoolPath SpoolPath::child(const QString& name) const
{
    return child(QFile::encodeName(name));
}

SpoolPath SpoolPath::child(const QByteArray& nativeName) const
{
    // A listed name is the file system's own: a backslash in it is part of the name.
    SpoolPath result = *this;
    // An empty folder gets no separator, which would turn a relative name into one under the root.
    if (!result.m_bytes.isEmpty() && !result.m_bytes.endsWith(separator))
        result.m_bytes += separator;
    result.m_bytes += nativeName;
    return result;
}

SpoolPath SpoolPath::inFolder(const SpoolPath& folder) const
{
    return folder.child(nameBytes());
}

bool SpoolPath::hasExtension(const QString& extension) const
{
    const QString name = nativeName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot belongs to both sides: "a.b.tlx" is compared as ".TLX", so the extension must be
    // passed with its dot.
    return dot >= 0 && asciiUpper(name.mid(dot)) == asciiUpper(extension);
}
