/*
 * Checks FormatDateTime with fixed moments and explicit locales, so most results do not depend on
 * the machine or the clock. In its patterns ddddd stands for the locale's short date. FormatNow
 * reads the real clock and can only be checked by its hour and its shape.
 */
#include "log/FormatNow.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(FormatDateTime, Patterns)
{
    // Every part is a different single digit, so swapped fields or a lost leading zero show up.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QLocale dayMonthYear(QLocale::English, QLocale::UnitedKingdom);
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"ddddd hh:mm:ss", "04/03/2026 05:06:07"},
        {"hh:mm:ss", "05:06:07"},
        {"hh_mm_ss", "05_06_07"},
        {"hhmm", "0506"},
        {"mm", "mm"}, // minutes only after an hour
        {"ss", "07"},
        {"Time: hh", "Time: 05"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), when, dayMonthYear),
                  QString::fromUtf8(c.expected))
            << c.pattern;
}

TEST(FormatDateTime, ShortDateOfTheGivenLocale)
{
    // Day 31 cannot be a month, which makes the order of day and month plain in both locales.
    const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 0));
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("ddddd hh:mm:ss"), when, QLocale(QLocale::German, QLocale::Germany)),
        QStringLiteral("31.12.26 23:59:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), when, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("12/31/26"));
    // Hours run from 00, so midnight must not come out as 12.
    const QDateTime midnight(QDate(2026, 1, 2), QTime(0, 0, 0));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:mm:ss"), midnight), QStringLiteral("00:00:00"));
}

TEST(FormatNow, WritesTheCurrentTime)
{
    // The hour is read before and after the call, so a run that crosses a full hour still passes.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("HH"));
    const QString hour = FormatNow(QStringLiteral("hh"));
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("HH"));
    EXPECT_TRUE(hour == before || hour == after) << hour.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(FormatNow(QStringLiteral("hh:mm:ss")))
                    .hasMatch());
}

} // namespace
