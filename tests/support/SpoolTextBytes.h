#pragma once
#include <QByteArray>
#include <QString>
#include <initializer_list>

// Spool file contents for the type sniff and the output tag scan.

// The bytes given as numbers.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(static_cast<char>(v));
    return result;
}

// before numbered lines, the tag line and one line after it.
inline QByteArray lines(int before, const QByteArray& tagLine, const char* lineEnd = "\n")
{
    QByteArray text;
    for (int i = 0; i < before; ++i)
        text += "line " + QByteArray::number(i) + lineEnd;
    return text + tagLine + lineEnd + "after" + lineEnd;
}

// The text in UTF-16, little-endian, behind its byte-order mark.
inline QByteArray utf16le(const QString& text)
{
    QByteArray result("\xFF\xFE", 2);
    for (const QChar c : text) {
        result += static_cast<char>(c.unicode() & 0xFF);
        result += static_cast<char>(c.unicode() >> 8);
    }
    return result;
}
