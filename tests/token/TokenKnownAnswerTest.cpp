// Tokens checked against the openssl command line tool, an implementation of AES-128-CBC
// and PKCS#7 that owes nothing to ours.
#include "OpensslTool.h"
#include "TokenTestKeys.h"
#include "token/ConnectionToken.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <ostream>

using token::DecryptConnectionToken;
using token::EncryptConnectionTextWithIv;

namespace {

// Returns the bare ciphertext, without the IV in front; callers add it to form a token. openssl
// takes key and IV in hexadecimal and pads the text itself.
QByteArray opensslEncrypt(const QByteArray& plain, const QByteArray& iv, const QStringList& extra = {})
{
    return runOpenssl(
        QStringList{"enc", "-aes-128-cbc", "-K", keyHex(testKey), "-iv", QString::fromLatin1(iv.toHex())} +
            extra,
        plain);
}

struct KnownAnswerCase {
    const char* name;
    QString text;
    QByteArray iv;
};

void PrintTo(const KnownAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

// A missing openssl fails each test rather than skipping it, so a run without the comparison
// cannot look like a success. A fatal failure in SetUp() also keeps the test body from running.
class TokenKnownAnswerTest : public ::testing::TestWithParam<KnownAnswerCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            FAIL() << "the openssl command is needed (Debian package openssl)";
    }
};

// With the IV given, encryption has a single right answer, so the whole token can be compared:
// Base64 of the IV followed by openssl's ciphertext.
TEST_P(TokenKnownAnswerTest, OurTokenEqualsOpensslCiphertext)
{
    const KnownAnswerCase& c = GetParam();
    const QByteArray ciphertext = opensslEncrypt(c.text.toUtf8(), c.iv);
    const QString expected = QString::fromLatin1((c.iv + ciphertext).toBase64());
    EXPECT_EQ(EncryptConnectionTextWithIv(c.text, testKey, c.iv), expected);
}

TEST_P(TokenKnownAnswerTest, OpensslTokenOpensToTheText)
{
    const KnownAnswerCase& c = GetParam();
    const QByteArray ciphertext = opensslEncrypt(c.text.toUtf8(), c.iv);
    // Ciphertext comes in whole blocks of 16 bytes. The value is printed on failure because
    // runOpenssl() returns its error text in the same place.
    ASSERT_EQ(ciphertext.size() % 16, 0) << ciphertext.constData();
    const QString tokenText = QString::fromLatin1((c.iv + ciphertext).toBase64());
    EXPECT_EQ(DecryptConnectionToken(tokenText, testKey), c.text);
}

const QByteArray ivA = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray ivB = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

// The sizes cover padding of part of a block, a whole added block for the 16-byte text, and a
// block of nothing but padding for the empty one.
INSTANTIATE_TEST_SUITE_P(
    Texts, TokenKnownAnswerTest,
    ::testing::Values(KnownAnswerCase{"AllThree", "h=ftp.example\tu=anna\tp=s3cret", ivA},
                      KnownAnswerCase{"OneCharacterHost", "h=x\t", ivB},
                      KnownAnswerCase{"SixteenBytes", "h=abcdefghijklm\t", ivA},
                      KnownAnswerCase{"Accented", QString::fromUtf8("u=J\xc3\xb6rg\tp=\xc3\xa9t\xc3\xa9"),
                                      ivB},
                      KnownAnswerCase{"Empty", "", ivA}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the padding itself. The 48 bytes are IV, text and padding, 16 each, and each padding
// byte holds the number of padding bytes, 16 or 0x10. The first 16 bytes are cut off before
// decrypting because openssl gets the IV as an argument.
TEST(TokenKnownAnswer, SixteenByteTextEndsInAWholeBlockOfSixteens)
{
    const QString tokenText = EncryptConnectionTextWithIv("h=abcdefghijklm\t", testKey, ivA);
    const QByteArray bytes = QByteArray::fromBase64(tokenText.toLatin1());
    ASSERT_EQ(bytes.size(), 48);
    // openssl without its own padding check shows the padded plain bytes as they are.
    const QByteArray padded = runOpenssl({"enc", "-d", "-aes-128-cbc", "-nopad", "-K", keyHex(testKey), "-iv",
                                          QString::fromLatin1(ivA.toHex())},
                                         bytes.mid(16));
    ASSERT_EQ(padded.size(), 32) << padded.constData();
    EXPECT_EQ(padded.left(16), QByteArray("h=abcdefghijklm\t"));
    EXPECT_EQ(padded.mid(16), QByteArray(16, '\x10'));
}

} // namespace
