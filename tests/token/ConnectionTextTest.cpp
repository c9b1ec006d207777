// The plain text inside a token: how the encoder writes it and how the agent reads it.
#include "token/ConnectionToken.h"

#include <gtest/gtest.h>
#include <ostream>

using token::BuildConnectionText;
using token::ParseConnectionText;

namespace {

// One call of the encoder: three boxes as typed and the exact text, tabs included, that must come
// out.
struct BuildCase {
    const char* name;
    QString host, user, password;
    QString expected;
};

// GoogleTest finds PrintTo through the type's namespace and uses it in failure messages in place
// of a dump of the object's bytes.
void PrintTo(const BuildCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuildConnectionTextTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildConnectionTextTest, WritesFieldsInOrder)
{
    const BuildCase& c = GetParam();
    EXPECT_EQ(BuildConnectionText(c.host, c.user, c.password), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildConnectionTextTest,
    ::testing::Values(BuildCase{"AllThree", "ftp.example", "anna", "s3cret",
                                "h=ftp.example\tu=anna\tp=s3cret"},
                      BuildCase{"PasswordOnly", "", "", "pw", "p=pw"},
                      BuildCase{"HostOnlyEndsInTab", "10.0.0.1", "", "", "h=10.0.0.1\t"},
                      BuildCase{"UserOnlyEndsInTab", "", "bob", "", "u=bob\t"},
                      BuildCase{"BlankHostBoxStillWritten", "   ", "", "", "h=\t"},
                      BuildCase{"PasswordTrimmedInnerBlanksKept", "", "", "  a b  c \t", "p=a b  c"},
                      BuildCase{"ControlCharactersTrimmed", "\x01host\x1f", "", "", "h=host\t"},
                      BuildCase{"AllEmpty", "", "", "", ""},
                      BuildCase{"AccentKept", QString::fromUtf8("h\xc3\xb4te"), "", "",
                                QString::fromUtf8("h=h\xc3\xb4te\t")}),
    [](const auto& info) { return std::string(info.param.name); });

// An unset optional means the field is absent from the text; an empty string means it is there
// without a value. "" gives no host, "h=\t" gives an empty one.
struct ParseCase {
    const char* name;
    QString text;
    std::optional<QString> host, user, password;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseConnectionTextTest : public ::testing::TestWithParam<ParseCase> {};

// Comparing the optionals as a whole keeps absent and empty apart; comparing only their values
// would lose that difference.
TEST_P(ParseConnectionTextTest, ReadsFields)
{
    const ParseCase& c = GetParam();
    const token::ConnectionFields f = ParseConnectionText(c.text);
    EXPECT_EQ(f.host, c.host);
    EXPECT_EQ(f.user, c.user);
    EXPECT_EQ(f.password, c.password);
}

const std::optional<QString> none;

// The first character picks the field, in lower case only, and the second is skipped unread:
// "uXme" gives the user "me". When a letter comes twice the later one wins, so "h=a\th=b" gives
// "b". A lone "h" is a host with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseConnectionTextTest,
    ::testing::Values(
        ParseCase{"AllThree", "h=ftp.example\tu=anna\tp=s3cret", QString("ftp.example"), QString("anna"),
                  QString("s3cret")},
        ParseCase{"PasswordOnly", "p=pw", none, none, QString("pw")},
        ParseCase{"HostWithTrailingTab", "h=10.0.0.1\t", QString("10.0.0.1"), none, none},
        ParseCase{"EmptyHostValue", "h=\t", QString(""), none, none},
        ParseCase{"Empty", "", none, none, none},
        ParseCase{"UpperCaseAndOtherLettersIgnored", "H=big\tx=1\tU=no\tP=no", none, none, none},
        ParseCase{"SecondCharacterNotExamined", "h:host\tuXme", QString("host"), QString("me"), none},
        ParseCase{"LaterFieldWins", "h=a\th=b", QString("b"), none, none},
        ParseCase{"EmptyFieldsSkipped", "\t\th=a\t\t", QString("a"), none, none},
        ParseCase{"ValuesTrimmed", "p=  x y \x01", none, none, QString("x y")},
        ParseCase{"OneLetterField", "h", QString(""), none, none}),
    [](const auto& info) { return std::string(info.param.name); });

// The way back gives the trimmed boxes, not the typed ones: "  user one" returns as "user one",
// with its inner blank kept.
TEST(ConnectionText, RoundTripGivesTrimmedBoxes)
{
    const QString text = BuildConnectionText(" 127.0.0.1 ", "  user one", "pass word  ");
    const token::ConnectionFields f = ParseConnectionText(text);
    EXPECT_EQ(f.host, QString("127.0.0.1"));
    EXPECT_EQ(f.user, QString("user one"));
    EXPECT_EQ(f.password, QString("pass word"));
}

} // namespace
