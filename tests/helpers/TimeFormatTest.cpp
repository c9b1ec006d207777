/*
 * Checks timeFormatWithoutZone, which drops the time zone word from a Qt time format, in two ways:
 * against results written out in a table, and against a regular expression kept here as the
 * reference. The reference also covers the long time format of every locale Qt knows.
 */
#include "helpers/TimeFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What the log's file date used before: the same words out, the same blanks.
QString byExpression(QString format)
{
    // Takes the blanks before a run of t along with it. The word boundaries protect a t that
    // belongs to a longer word, as in 'at' or ssst.
    static const QRegularExpression timeZone(QStringLiteral("\\s*\\bt+\\b"));
    // Trimming is still needed for a zone at the front: t HH:mm:ss leaves a blank before the
    // hours.
    return format.remove(timeZone).trimmed();
}

struct FormatCase {
    const char* name;
    const char* format;
    const char* expected;
};

class TimeFormatRow : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(TimeFormatRow, TheZoneWordGoesWithItsBlanks)
{
    const FormatCase c = GetParam();
    const QString format = QString::fromUtf8(c.format);
    EXPECT_EQ(timeFormatWithoutZone(format), QString::fromUtf8(c.expected));
    // Checks the reference on the same row, so the table and the expression cannot drift apart.
    EXPECT_EQ(timeFormatWithoutZone(format), byExpression(format));
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeFormatRow,
                         ::testing::Values(FormatCase{"ZoneAtTheEnd", "HH:mm:ss t", "HH:mm:ss"},
                                           FormatCase{"LongZone", "h:mm:ss AP tttt", "h:mm:ss AP"},
                                           FormatCase{"ZoneFirst", "t HH:mm:ss", "HH:mm:ss"},
                                           FormatCase{"ZoneInTheMiddle", "HH:mm t ss", "HH:mm ss"},
                                           FormatCase{"ZoneInBrackets", "HH:mm:ss (t)", "HH:mm:ss ()"},
                                           FormatCase{"TInAWordStays", "HH 'at' mm", "HH 'at' mm"},
                                           FormatCase{"NoZone", "HH:mm:ss", "HH:mm:ss"},
                                           FormatCase{"OnlyAZone", "  t  ", ""},
                                           FormatCase{"TabsBeforeTheZone", "HH:mm\t\tt", "HH:mm"},
                                           FormatCase{"ZoneAfterALetter", "ssst", "ssst"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The formats come from Qt's own locale data, so spellings nobody thought of for the table are
// compared too.
TEST(TimeFormat, EveryLocalesLongTimeFormatComesOutAsBefore)
{
    int differ = 0;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString format = locale.timeFormat(QLocale::LongFormat);
        if (timeFormatWithoutZone(format) != byExpression(format)) {
            ADD_FAILURE() << qPrintable(locale.name()) << ": " << qPrintable(format);
            // Gives up at the sixth difference, so one broken rule does not flood the output with
            // hundreds of locales.
            if (++differ > 5)
                break;
        }
    }
}
