/*
 * Pins the small string helpers with tables of inputs and results. Positions and field numbers
 * count from 1, and a request outside the text yields an empty string or 0 rather than an error.
 * Where the tables try matching without case, only ASCII letters fold, so accented letters have to
 * agree exactly.
 */
#include "helpers/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

struct KeywordCase {
    const char* text;
    const char* keyword;
    // True compares letter case as well; false lets ASCII capitals and small letters match.
    bool exact;
    bool expected;
};

// The whole keyword must be there, so -DIR does not match -DIR=. What follows it is not looked at,
// which is why -QUITNOW matches -QUIT. An empty keyword matches any text, the empty one included.
TEST(StartsWithKeyword, Table)
{
    const KeywordCase cases[] = {
        {"-dir=x", "-DIR=", false, true},
        {"-DI", "-DIR=", false, false},
        {"-dir=", "-DIR=", true, false},
        {"-DIR=", "-DIR=", true, true},
        {"-QUITNOW", "-QUIT", false, true},
        {"-DIR", "-DIR=", false, false},
        {"anything", "", false, true},
        {"", "", true, true},
        {"", "-X", false, false},
        // Only ASCII letters fold: a German sharp s or an accented capital never matches.
        {"-\u00e4=1", "-\u00c4=", false, false},
        {"-\u00c4=1", "-\u00c4=", false, true},
    };
    for (const KeywordCase& c : cases) {
        EXPECT_EQ(StartsWithKeyword(QString::fromUtf8(c.text), QString::fromUtf8(c.keyword), c.exact),
                  c.expected)
            << c.text << " / " << c.keyword << " exact=" << c.exact;
    }
}

struct FieldCase {
    const char* text;
    // Counts from 1; zero, negative numbers and numbers past the last field give an empty string.
    int index;
    char separator;
    const char* expected;
};

// Empty fields keep their place: in a,,c the second is empty and c is still the third. Only the
// given separator splits, so a,b;c cut at the semicolon has c as its second field.
TEST(ExtractField, Table)
{
    const FieldCase cases[] = {
        {"a,b,c", 1, ',', "a"}, {"a,b,c", 2, ',', "b"}, {"a,b,c", 3, ',', "c"}, {"a,b,c", 4, ',', ""},
        {"a,,c", 2, ',', ""},   {"a,,c", 3, ',', "c"},  {"a,b,c", 0, ',', ""},  {"a,b,c", -3, ',', ""},
        {"", 1, ',', ""},       {"a,b,", 3, ',', ""},   {"abc", 1, ',', "abc"}, {"abc", 2, ',', ""},
        {",x", 1, ',', ""},     {"h;u;p", 2, ';', "u"}, {"a,b;c", 2, ';', "c"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(ExtractField(QString::fromUtf8(c.text), c.index, QLatin1Char(c.separator)),
                  QString::fromUtf8(c.expected))
            << c.text << " #" << c.index;
    }
}

// One more than the number of separators, so a trailing one adds an empty field and a,b, has 3.
// Empty text is the exception with 0 instead of 1.
TEST(FieldCount, Table)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"", 0}, {"a", 1}, {"a,b,", 3}, {",", 2}, {"a,b,c", 3}, {"a;b", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(FieldCount(QString::fromUtf8(c.text), QLatin1Char(',')), c.expected) << c.text;
    // Counting heeds case: the capital X is left out.
    EXPECT_EQ(CountChar(QLatin1Char('x'), QStringLiteral("xXxx")), 3);
}

// The search ignores ASCII case, so aXbx loses both the X and the x, while the text around a match
// keeps its own case.
TEST(ReplaceAll, Table)
{
    const struct {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    } cases[] = {
        {"aXbx", "x", "_", "a_b_"},
        {"C:/a/b", "/", "\\", "C:\\a\\b"},
        {"aaa", "aa", "b", "ba"},  // left to right, no overlap
        {"abc", "", "z", "abc"},   // nothing to look for
        {"xx", "x", "xx", "xxxx"}, // the new text is not searched again
        {"Hello HELLO", "hello", "", " "},
        {"\u00c4\u00e4", "\u00e4", "a", "\u00c4a"}, // non-ASCII letters keep their case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)),
            QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(PosText, FindsWithoutCase)
{
    // The five characters of -ftp= come first, so Host starts at position 6.
    EXPECT_EQ(PosText(QStringLiteral("-ftp=Host"), QStringLiteral("HOST")), 6);
    EXPECT_EQ(PosText(QStringLiteral("abc"), QStringLiteral("d")), 0);
    EXPECT_EQ(PosText(QStringLiteral("abc"), QStringLiteral("A")), 1);
    // An empty search text counts as not found, unlike the empty keyword of StartsWithKeyword.
    EXPECT_EQ(PosText(QStringLiteral("abc"), QString()), 0);
}

TEST(CopyFromAndRest, Table)
{
    const QString text = QStringLiteral("abcdef");
    EXPECT_EQ(CopyFrom(text, 1, 3), QStringLiteral("abc"));
    // A count that runs past the end is cut to what is left: 4 to 6 gives three characters, not
    // ten.
    EXPECT_EQ(CopyFrom(text, 4, 10), QStringLiteral("def"));
    EXPECT_EQ(CopyFrom(text, 6, 1), QStringLiteral("f"));
    EXPECT_EQ(CopyFrom(text, 7, 1), QString());
    EXPECT_EQ(CopyFrom(text, 2, 0), QString());
    // Start 0 is read as 1 and the count is not shortened for it, so two characters come back.
    EXPECT_EQ(CopyFrom(text, 0, 2), QStringLiteral("ab"));
    EXPECT_EQ(CopyRest(text, 3), QStringLiteral("cdef"));
    EXPECT_EQ(CopyRest(text, 7), QString());
    EXPECT_EQ(CopyRest(QString(), 1), QString());
}

TEST(SmallHelpers, ChooseUnquoteTrimAndFold)
{
    EXPECT_EQ(Choose(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    EXPECT_EQ(Choose(false, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("b"));

    // The first character decides. With a quote there, the first and the last character both go
    // whatever the last one is, so "abc gives ab; without one, a"b" stays whole. A lone quote
    // gives an empty string.
    const struct {
        const char* value;
        const char* expected;
    } quotes[] = {{"\"C:\\x y\"", "C:\\x y"}, {"'abc'", "abc"}, {"abc", "abc"}, {"\"", ""}, {"\"\"", ""},
                  {"a\"b\"", "a\"b\""},       {"", ""},         {"\"abc", "ab"}};
    for (const auto& q : quotes)
        EXPECT_EQ(UnquoteParam(QString::fromUtf8(q.value)), QString::fromUtf8(q.expected)) << q.value;

    // Blanks and control characters go from both ends, \x01 included; the blank between x and y
    // stays.
    EXPECT_EQ(TrimControl(QStringLiteral("\t\r\n x y \x01")), QStringLiteral("x y"));
    EXPECT_EQ(TrimControl(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(AsciiUpper(QStringLiteral("ab\u00e4z")), QStringLiteral("AB\u00e4Z"));
    EXPECT_EQ(AsciiLower(QStringLiteral("AB\u00c4Z")), QStringLiteral("ab\u00c4z"));
}

} // namespace
