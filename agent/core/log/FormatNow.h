#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

// Writes a date and time by a pattern where "ddddd" is the locale's short date, "hh" the
// hour, "mm" after an hour the minutes, "ss" the seconds; other characters stand for
// themselves.
QString FormatDateTime(const QString& pattern, const QDateTime& when,
                       const QLocale& locale = QLocale::system());
QString FormatNow(const QString& pattern);
