/*
 * Small text routines without shared state. Case is folded for the letters A to Z alone, one unit
 * at a time, so the result does not depend on the locale and positions in a folded copy match the
 * original. Positions and field numbers count from 1, unlike Qt's own, and a request past the end
 * of the text gives an empty result.
 */
#include "helpers/TextHelpers.h"

namespace {
QChar asciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(static_cast<char16_t>(u - 32)) : c;
}
QChar asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(static_cast<char16_t>(u + 32)) : c;
}
} // namespace

QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = asciiUpper(c);
    return result;
}

QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = asciiLower(c);
    return result;
}

bool StartsWithKeyword(const QString& text, const QString& keyword, bool exact)
{
    if (keyword.isEmpty())
        return true;
    // This check also keeps the index into the head within range in the loop below.
    if (text.size() < keyword.size())
        return false;
    const QStringView head = QStringView(text).left(keyword.size());
    if (exact)
        return head == keyword;
    for (qsizetype i = 0; i < keyword.size(); ++i) {
        if (asciiUpper(head[i]) != asciiUpper(keyword[i]))
            return false;
    }
    return true;
}

QString ExtractField(const QString& text, int index, QChar separator)
{
    if (index < 1 || text.isEmpty())
        return {};
    qsizetype start = 0;
    // Each pass skips one field: for field 2 of "a;b;c" the start moves to 2, the next separator
    // is at 3, and the result is "b".
    for (int i = 1; i < index; ++i) {
        const qsizetype hit = text.indexOf(separator, start);
        if (hit < 0)
            return {};
        start = hit + 1;
    }
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start);
}

int CountChar(QChar c, const QString& text)
{
    return static_cast<int>(text.count(c));
}

int FieldCount(const QString& text, QChar separator)
{
    // A trailing separator opens one more, empty field: "a;" counts as 2.
    return text.isEmpty() ? 0 : CountChar(separator, text) + 1;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    // ASCII folding keeps every length, so positions in the folded copy hold for the text.
    const QString foldedText = AsciiUpper(text);
    const QString foldedOld = AsciiUpper(oldText);
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype hit = foldedText.indexOf(foldedOld, from, Qt::CaseSensitive);
        if (hit < 0)
            break;
        result += QStringView(text).mid(from, hit - from);
        result += newText;
        // The search goes on behind the match in the original, so inserted text is not searched
        // again and replacing "a" with "aa" comes to an end.
        from = hit + oldText.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

int PosText(const QString& text, const QString& sought)
{
    if (sought.isEmpty())
        return 0;
    // A miss is -1 in Qt and becomes 0 here; "b" in "abc" gives 2.
    return static_cast<int>(AsciiUpper(text).indexOf(AsciiUpper(sought), 0, Qt::CaseSensitive) + 1);
}

QString CopyFrom(const QString& text, int index, int count)
{
    // A start below 1 moves to 1 without shortening the count: index -2 with count 3 gives the
    // first three characters.
    if (index < 1)
        index = 1;
    if (count <= 0 || text.size() < index)
        return {};
    return text.mid(index - 1, count);
}

QString CopyRest(const QString& text, int index)
{
    // The full length is at least what remains, and mid() stops at the end of the text.
    return CopyFrom(text, index, static_cast<int>(text.size()));
}

QString Choose(bool flag, const QString& a, const QString& b)
{
    return flag ? a : b;
}

QString UnquoteParam(const QString& value)
{
    if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) {
        // A lone quote has no last character left once the first is gone.
        return value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
    }
    return value;
}

QString TrimControl(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Code 32 is the blank, so blanks go along with the controls. In a text of nothing else start
    // reaches end, and the result is empty.
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}
