/*
 * Expands a date pattern in one pass, testing for a field at each position and copying a single
 * character when none starts there.
 */
#include "log/FormatNow.h"

namespace {
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QString FormatDateTime(const QString& pattern, const QDateTime& when, const QLocale& locale)
{
    QString result;
    // Stays set across literal characters, so the colon in "hh:mm" doesn't hide the minutes.
    // Without an hour before it, "mm" is copied as two letters.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QStringView rest = QStringView(pattern).mid(i);
        if (rest.startsWith(QLatin1String("ddddd"))) {
            result += locale.toString(when.date(), QLocale::ShortFormat);
            afterHour = false;
            i += 5;
        } else if (rest.startsWith(QLatin1String("hh"))) {
            result += twoDigits(when.time().hour());
            afterHour = true;
            i += 2;
        } else if (afterHour && rest.startsWith(QLatin1String("mm"))) {
            result += twoDigits(when.time().minute());
            afterHour = false;
            i += 2;
        } else if (rest.startsWith(QLatin1String("ss"))) {
            result += twoDigits(when.time().second());
            afterHour = false;
            i += 2;
        } else {
            result += pattern[i];
            ++i;
        }
    }
    return result;
}

QString FormatNow(const QString& pattern)
{
    // The clock is read once, so the date and the time in one result belong to the same moment,
    // even around midnight.
    return FormatDateTime(pattern, QDateTime::currentDateTime(), QLocale::system());
}
