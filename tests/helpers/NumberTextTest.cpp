/*
 * Runs one table of operator spellings through IsNumber and NumberValue under an English and a
 * German locale, where dot and comma swap roles. The same text has to be accepted with the same
 * value in both. Separate tests pin the text NormalizeNumberText hands back and what NumberValue
 * reports for text that is no number.
 */
#include "helpers/NumberText.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* text;
    // Empty text counts as a number, while a single blank does not.
    bool isNumber;
    double value; // checked when isNumber and the text is not empty
};

// The same operator spellings must read alike whichever decimal separator the system uses.
const NumberCase Cases[] = {
    {"", true, 0},
    {"12", true, 12},
    {"1,5", true, 1.5},
    {"1.5", true, 1.5},
    {"1.234,56", true, 1234.56},
    {"1,234.56", true, 1234.56},
    {"12 345", true, 12345},
    {"$12", true, 12},
    {"12$", true, 12},
    {"\u00a312", true, 12},
    {"\u20ac12", true, 12},
    {"12-", true, -12},
    {"+-5", true, -5},
    {"-5", true, -5},
    {"1.2.3", true, 123},
    {"1,2,3", true, 123},
    {" \t7\r\n", true, 7},
    {"abc", false, 0},
    {"12a", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {" ", false, 0},
    {"inf", false, 0},
    {"nan", false, 0},
    {"--5", false, 0},
};

class NumberTextUnderLocale : public ::testing::TestWithParam<QLocale::Language> {};

TEST_P(NumberTextUnderLocale, OperatorSpellings)
{
    // Only the locale changes between the two runs; the expected values stay put, so 1.234,56 must
    // be 1234.56 under both.
    const QLocale locale(GetParam());
    for (const NumberCase& c : Cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsNumber(text, locale), c.isNumber)
            << c.text << " -> " << NormalizeNumberText(text, locale).toStdString();
        if (c.isNumber && !text.isEmpty()) {
            // Starts false, so the true expected below has to come from the call.
            bool ok = false;
            EXPECT_DOUBLE_EQ(NumberValue(text, &ok, locale), c.value) << c.text;
            EXPECT_TRUE(ok) << c.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DotAndComma, NumberTextUnderLocale,
                         ::testing::Values(QLocale::English, QLocale::German));

TEST(NormalizeNumberText, WritesTheLocaleSeparator)
{
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1.234,56"), QLocale(QLocale::English)),
              QStringLiteral("1234.56"));
    // The grouping dot goes and the decimal comma stays; under English the same input gets a dot.
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1.234,56"), QLocale(QLocale::German)),
              QStringLiteral("1234,56"));
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1.5"), QLocale(QLocale::German)), QStringLiteral("1,5"));
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("12-"), QLocale(QLocale::English)), QStringLiteral("-12"));
    // A sign without digits passes through unchanged.
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("-"), QLocale(QLocale::English)), QStringLiteral("-"));
}

TEST(NumberValue, ReportsFailure)
{
    // Starts true, so the call itself has to clear it.
    bool ok = true;
    EXPECT_EQ(NumberValue(QStringLiteral("x"), &ok, QLocale(QLocale::English)), 0.0);
    EXPECT_FALSE(ok);
}

} // namespace
