/*
 * Brings a typed number into the form that the locale's own reader accepts, then converts it. The
 * tidying runs in a fixed order: blanks, separators, currency, decimal point, sign. The check and
 * the conversion share it, so they accept the same texts, except that an empty text passes the
 * check but does not convert.
 */
#include "helpers/NumberText.h"
#include "helpers/TextHelpers.h"

#include <cmath>

namespace {
bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('.');
}
bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}
bool isCurrency(QChar c)
{
    // Code 128 is the euro sign of the Western 8-bit code page; U+20AC is the same sign in
    // UTF-16 text.
    const char16_t u = c.unicode();
    return u == u'$' || u == 163 || u == 128 || u == 0x20AC;
}
} // namespace

QString NormalizeNumberText(const QString& text, const QLocale& locale)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    s = TrimControl(s);

    if (s.startsWith(QLatin1String("+-")))
        s.remove(0, 1);

    bool decimalFound = false;
    // From the right, the first separator is taken as the decimal one and the next as grouping,
    // which is removed everywhere: "1.234,56" becomes "1234,56", and "1,234,567" loses both
    // commas. A lone separator stays as the decimal.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (!isSeparator(s[i]))
            continue;
        if (!decimalFound) {
            decimalFound = true;
            continue;
        }
        const QChar grouping = s[i];
        s.remove(grouping);
        break;
    }

    if (!s.isEmpty()) {
        if (isCurrency(s.front()))
            s.remove(0, 1);
        else if (isCurrency(s.back()))
            s.chop(1);
    }

    const QString decimal = locale.decimalPoint();
    if (decimal == QLatin1String("."))
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    else
        s.replace(QLatin1String("."), decimal);

    // A trailing sign moves to the front, so "5-" becomes "-5"; a sign alone is left as it is.
    if (s.size() > 1 && isSign(s.back())) {
        const QChar sign = s.back();
        s.chop(1);
        s.prepend(sign);
    }
    return s;
}

double NumberValue(const QString& text, bool* ok, const QLocale& locale)
{
    bool converted = false;
    double value = locale.toDouble(NormalizeNumberText(text, locale), &converted);
    // "inf" and "nan" are spellings of the float reader, not numbers an operator types.
    if (converted && !std::isfinite(value))
        converted = false;
    if (!converted)
        value = 0.0;
    if (ok)
        *ok = converted;
    return value;
}

bool IsNumber(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    NumberValue(text, &ok, locale);
    return ok;
}
