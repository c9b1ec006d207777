// The agent reads tokens strictly: whatever the encoder never writes is refused.
#include "OpensslTool.h"
#include "TokenTestKeys.h"
#include "token/ConnectionToken.h"

#include <gtest/gtest.h>

using token::DecryptConnectionToken;
using token::TokenError;

namespace {

// Must stay above goodToken, which is built from it: objects at this level are initialized in the
// order they are written.
const QByteArray fixedIv = QByteArray::fromHex("8899aabbccddeeff0011223344556677");

// A token of plain bytes padded by hand, so that padding the encoder never writes can be made.
QString tokenOfPaddedBytes(const QByteArray& padded)
{
    // With -nopad openssl encrypts the bytes as they are and needs a multiple of 16. Any other
    // length makes it fail, and its error text would end up in the token, which would then be
    // refused for the wrong reason.
    const QByteArray body = runOpenssl(
        {"enc", "-aes-128-cbc", "-nopad", "-K", keyHex(testKey), "-iv", QString::fromLatin1(fixedIv.toHex())},
        padded);
    return QString::fromLatin1((fixedIv + body).toBase64());
}

// 29 bytes of text become 32 with padding and 48 with the IV, so this token has 64 characters and
// no equals sign.
const QString goodToken =
    token::EncryptConnectionTextWithIv("h=ftp.example\tu=anna\tp=s3cret", testKey, fixedIv);

// Replaces one character and keeps the length at 64, so a refusal is due to the character and not
// to the size.
QString withCharacter(qsizetype at, QChar c)
{
    QString text = goodToken;
    text[at] = c;
    return text;
}

struct RefusedCase {
    const char* name;
    QString tokenText;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.tokenText.toStdString();
}

class RefusedTokenTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTokenTest, IsRefused)
{
    EXPECT_THROW(DecryptConnectionToken(GetParam().tokenText, testKey), TokenError);
}

// Callers choose fillCount so that start and fill make 16 bytes together, as "p=abc" and 11 do.
QByteArray block(const QByteArray& start, char fill, int fillCount)
{
    return start + QByteArray(fillCount, fill);
}

// The first cases break the Base64 text. QByteArray::fromBase64() skips foreign characters by
// default, so a plain call to it would let several of them through. The cases named after byte
// counts are proper Base64 of a wrong size: 15 bytes are too few for an IV, and 17 and 31 leave an
// incomplete block after it.
INSTANTIATE_TEST_SUITE_P(
    Text, RefusedTokenTest,
    ::testing::Values(RefusedCase{"UrlSafeMinus", withCharacter(5, u'-')},
                      RefusedCase{"UrlSafeUnderscore", withCharacter(5, u'_')},
                      RefusedCase{"Asterisk", withCharacter(0, u'*')},
                      RefusedCase{"NonAsciiLetter", withCharacter(7, QChar(0xe9))},
                      RefusedCase{"BlankInside", withCharacter(10, u' ')},
                      RefusedCase{"LeadingBlank", " " + goodToken.mid(1)},
                      RefusedCase{"TrailingLineEnd", goodToken + "\n"},
                      RefusedCase{"LineBreakInside", goodToken.left(40) + "\n" + goodToken.mid(40)},
                      RefusedCase{"EqualsInTheMiddle", withCharacter(8, u'=')},
                      RefusedCase{"ThreeEquals", "AAAAAAAAAAAAAAAAAAAAA==="},
                      RefusedCase{"OnlyEquals", "===="},
                      RefusedCase{"NotAMultipleOfFourCharacters", goodToken.chopped(1)},
                      RefusedCase{"SeventeenBytes", QString::fromLatin1(QByteArray(17, 'x').toBase64())},
                      RefusedCase{"FifteenBytes", QString::fromLatin1(QByteArray(15, 'x').toBase64())},
                      RefusedCase{"ThirtyOneBytes", QString::fromLatin1(QByteArray(31, 'x').toBase64())},
                      RefusedCase{"OneByte", "QQ=="}),
    [](const auto& info) { return std::string(info.param.name); });

// The last byte gives the padding length, must lie between 1 and 16, and must be repeated that
// many times. In PaddingBytesDiffer it says 3, but the last three bytes are 2, 3, 3. In
// FullBlockOneByteOff it says 16, but the first byte is 15.
INSTANTIATE_TEST_SUITE_P(
    Padding, RefusedTokenTest,
    ::testing::Values(RefusedCase{"FinalByteZero", tokenOfPaddedBytes(block("p=abc", '\0', 11))},
                      RefusedCase{"FinalByteSeventeen", tokenOfPaddedBytes(block("p=abc", '\x11', 11))},
                      RefusedCase{"FinalByteFF", tokenOfPaddedBytes(block("p=abc", '\xff', 11))},
                      RefusedCase{"PaddingBytesDiffer", tokenOfPaddedBytes("p=abcdefghijk\x02\x03\x03")},
                      RefusedCase{"FullBlockOneByteOff", tokenOfPaddedBytes(block("\x0f", '\x10', 15))}),
    [](const auto& info) { return std::string(info.param.name); });

// The padding is right in each case, for example 3 bytes of text and 13 times 0x0d, so only the
// text can be at fault. The bytes are, in order: one that UTF-8 never uses, a slash written in two
// bytes, the surrogate U+D800, a first byte without its second, and U+110000, one past the last
// code point.
INSTANTIATE_TEST_SUITE_P(
    Utf8, RefusedTokenTest,
    ::testing::Values(RefusedCase{"LoneFF", tokenOfPaddedBytes(block("p=\xff", '\x0d', 13))},
                      RefusedCase{"Overlong", tokenOfPaddedBytes(block("p=\xc0\xaf", '\x0c', 12))},
                      RefusedCase{"Surrogate", tokenOfPaddedBytes(block("p=\xed\xa0\x80", '\x0b', 11))},
                      RefusedCase{"CutSequence", tokenOfPaddedBytes(block("p=\xc3", '\x0d', 13))},
                      RefusedCase{"BeyondUnicode",
                                  tokenOfPaddedBytes(block("p=\xf4\x90\x80\x80", '\x0a', 10))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenStrictness, HandPaddedTokensThatFollowTheRulesOpen)
{
    // The same construction as the refused cases, with padding the encoder writes: the
    // refusals above come from the bytes, not from the way the tokens were made.
    EXPECT_EQ(DecryptConnectionToken(tokenOfPaddedBytes(block("p=abc", '\x0b', 11)), testKey), "p=abc");
    // A block of sixteens is all padding and leaves an empty text, the valid neighbour of
    // FullBlockOneByteOff.
    EXPECT_EQ(DecryptConnectionToken(tokenOfPaddedBytes(QByteArray(16, '\x10')), testKey), "");
    // The complete form of CutSequence: with its second byte 0xa9 the letter is accepted.
    EXPECT_EQ(DecryptConnectionToken(tokenOfPaddedBytes(block("p=\xc3\xa9", '\x0c', 12)), testKey),
              QString::fromUtf8("p=\xc3\xa9"));
    // A byte-order mark inside is text like any other and is kept.
    EXPECT_EQ(DecryptConnectionToken(tokenOfPaddedBytes(block("\xef\xbb\xbfp=a", '\x0a', 10)), testKey),
              QString(QChar(0xfeff)) + "p=a");
}

// A token may end in equals signs, and the word it stands in has one of its own after -CONNECT.
// Cutting at the first one keeps the token whole; cutting at the last would lose part of it. The
// two texts give tokens with one and two trailing signs.
TEST(TokenStrictness, TrailingEqualsSurviveTheSplitAtTheFirstEquals)
{
    for (const QString& text : {QString("p=pw"), QString(32, QLatin1Char('x'))}) {
        const QString tokenText = token::EncryptConnectionText(text, testKey);
        // Without a trailing sign the rest of the loop would not test the split at all.
        ASSERT_TRUE(tokenText.endsWith(QLatin1Char('=')));
        const QString word = "-CONNECT=" + tokenText;
        const QString value = word.mid(word.indexOf(QLatin1Char('=')) + 1);
        EXPECT_EQ(value, tokenText);
        EXPECT_EQ(DecryptConnectionToken(value, testKey), text);
    }
}

} // namespace
