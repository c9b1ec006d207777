#include "helpers/OutsideText.h"

#include <QList>

namespace {

// C0 and C1 controls, DEL, and the Unicode line and paragraph separators: each of them can
// end or rearrange a line in a log reader or a terminal.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void appendHex(QString& out, const char* prefix, unsigned value, int digits)
{
    out += QLatin1String(prefix);
    out += QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

void appendCodePoint(QString& out, char32_t c)
{
    if (!isControl(c)) {
        out += QString::fromUcs4(&c, 1);
        return;
    }
    switch (c) {
    case U'\r':
        out += QLatin1String("\\r");
        return;
    case U'\n':
        out += QLatin1String("\\n");
        return;
    case U'\t':
        out += QLatin1String("\\t");
        return;
    default:
        if (c <= 0xFF)
            appendHex(out, "\\x", unsigned(c), 2);
        else
            appendHex(out, "\\u", unsigned(c), 4);
    }
}

// Length of the valid UTF-8 sequence at data[i], 0 when the byte there starts none.
int validSequence(const QByteArray& data, qsizetype i, char32_t& decoded)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(data[at]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        decoded = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > data.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are no UTF-8.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    decoded = value;
    return length;
}

} // namespace

QString EscapedText(const QString& text)
{
    bool plain = true;
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const uint c : text.toUcs4())
        appendCodePoint(out, c);
    return out;
}

QString EscapedBytes(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const int length = validSequence(bytes, i, c);
        if (length == 0) {
            appendHex(out, "\\x", static_cast<unsigned char>(bytes[i]), 2);
            ++i;
            continue;
        }
        appendCodePoint(out, c);
        i += length;
    }
    return out;
}
