// The encoder's work without its window: the option for three box texts, and what happens
// when the token key is missing or refused.
#include "core/ParameterBuilder.h"
#include "token/ConnectionToken.h"

#include <gtest/gtest.h>
#include <ostream>

using varnel::ParameterBuilder;

namespace {

// Sixteen characters, the one length that the refusal message further down allows.
const token::TokenKey goodKey{QStringLiteral("0123456789abcdef"), QStringLiteral("the test")};

QString openOption(const QString& option)
{
    EXPECT_TRUE(option.startsWith("-CONNECT="));
    // Opens the token after the nine characters of "-CONNECT=".
    return token::DecryptConnectionToken(option.mid(9), goodKey.key);
}

TEST(ParameterBuilder, OptionCarriesTheBoxTexts)
{
    const ParameterBuilder builder(goodKey);
    ASSERT_TRUE(builder.hasKey());
    EXPECT_TRUE(builder.keyProblem().isEmpty());
    // The outer blanks of host and password go, while the blank inside the password stays.
    EXPECT_EQ(openOption(builder.parameterFor(" ftp.example ", "anna", " pass word ")),
              "h=ftp.example\tu=anna\tp=pass word");
    // A lone blank counts as input, so the host field is written although trimming leaves it
    // empty.
    EXPECT_EQ(openOption(builder.parameterFor(" ", "", "")), "h=\t");
}

TEST(ParameterBuilder, AllBoxesEmptyGiveNoOption)
{
    EXPECT_EQ(ParameterBuilder(goodKey).parameterFor("", "", ""), QString());
}

TEST(ParameterBuilder, OneCharacterGivesFortyFourCharacterToken)
{
    const QString option = ParameterBuilder(goodKey).parameterFor("x", "", "");
    // Nine characters of prefix and 44 of token.
    EXPECT_EQ(option.size(), 9 + 44);
}

struct KeyCase {
    const char* name;
    QString key;
    const char* mustSay;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParameterBuilderKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ParameterBuilderKeyTest, NoCipherAndASentenceThatSaysWhereTheKeyIsRead)
{
    const KeyCase& c = GetParam();
    const ParameterBuilder builder({c.key, QStringLiteral("the file /opt/varnel/token.key")});
    EXPECT_FALSE(builder.hasKey());
    const QString sentence = builder.keyProblem();
    EXPECT_TRUE(sentence.contains(c.mustSay)) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains("the file /opt/varnel/token.key")) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(token::TokenKeyHelpText()));
    // An empty key is contained in any sentence, so only a real key can be checked for disclosure.
    if (!c.key.isEmpty()) {
        EXPECT_FALSE(sentence.contains(c.key));
    }
    // A caller has to ask hasKey first: without a cipher there is no option to return, and the
    // call throws instead of handing back the sentence.
    EXPECT_THROW(builder.parameterFor("host", "", ""), token::TokenError);
}

// The lengths 0, 6 and 17 cover a missing key and both sides of 16. A missing key gets its own
// wording instead of the length message.
INSTANTIATE_TEST_SUITE_P(Keys, ParameterBuilderKeyTest,
                         ::testing::Values(KeyCase{"Missing", "", "No token key in"},
                                           KeyCase{"Short", "abc123", "Keylength incorrect, must be 16"},
                                           KeyCase{"Long", "0123456789abcdef0",
                                                   "Keylength incorrect, must be 16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterBuilder, NoRandomBytesFailsTheBuild)
{
    // The random source is asked when an option is built, not when the builder is made, so hasKey
    // is still true here and only parameterFor fails.
    const ParameterBuilder builder(goodKey, [](unsigned char*, int) { return false; });
    ASSERT_TRUE(builder.hasKey());
    EXPECT_THROW(builder.parameterFor("host", "", ""), token::TokenError);
}

} // namespace
