#include "path/SpoolPath.h"

#include "helpers/OutsideText.h"
#include "platform/NativePath.h"

namespace {

constexpr QChar separator = QLatin1Char('/');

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

SpoolPath::SpoolPath(const QString& text) : m_native(platform::nativePath(text)) {}

SpoolPath SpoolPath::fromNative(const QString& native)
{
    SpoolPath result;
    result.m_native = native;
    return result;
}

QString SpoolPath::shown() const
{
    return EscapedText(platform::shownPath(m_native));
}

QString SpoolPath::fileName() const
{
    return EscapedText(platform::shownPath(nativeName()));
}

QString SpoolPath::nativeName() const
{
    return m_native.mid(m_native.lastIndexOf(separator) + 1);
}

SpoolPath SpoolPath::folder() const
{
    const qsizetype at = m_native.lastIndexOf(separator);
    SpoolPath result;
    if (at >= 0)
        result.m_native = m_native.left(at);
    return result;
}

SpoolPath SpoolPath::child(const QString& name) const
{
    // A listed name is the file system's own: a backslash in it is part of the name.
    SpoolPath result = *this;
    if (!result.m_native.isEmpty() && !result.m_native.endsWith(separator))
        result.m_native += separator;
    result.m_native += name;
    return result;
}

SpoolPath SpoolPath::inFolder(const SpoolPath& folder) const
{
    SpoolPath result = folder;
    const QString name = nativeName();
    if (!result.m_native.isEmpty() && !result.m_native.endsWith(separator))
        result.m_native += separator;
    result.m_native += name;
    return result;
}

bool SpoolPath::hasExtension(const QString& extension) const
{
    const QString name = nativeName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && asciiUpper(name.mid(dot)) == asciiUpper(extension);
}
