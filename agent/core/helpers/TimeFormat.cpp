/*
 * Copies a time format in one pass from left to right, leaving out each run of "t" that has no
 * word character on either side.
 */
#include "helpers/TimeFormat.h"

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.category() == QChar::Mark_NonSpacing;
}

} // namespace

QString timeFormatWithoutZone(const QString& format)
{
    QString out;
    out.reserve(format.size());
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        // In "at" the letter before the "t" fails this test, so the "t" is copied singly below; in
        // "tx" the run passes but the letter after it keeps it.
        if (format.at(i) == QLatin1Char('t') && (i == 0 || !isWordChar(format.at(i - 1)))) {
            qsizetype end = i;
            while (end < size && format.at(end) == QLatin1Char('t'))
                ++end;
            if (end == size || !isWordChar(format.at(end))) {
                // A word of its own: it goes, and the blanks written before it.
                while (!out.isEmpty() && out.back().isSpace())
                    out.chop(1);
                i = end;
                continue;
            }
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        out += format.at(i);
        ++i;
    }
    // A format that starts with the zone, such as "t h:mm", still has its blank in front here.
    return out.trimmed();
}
