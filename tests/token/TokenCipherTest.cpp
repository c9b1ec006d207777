// The token's sizes, its freshness, and the cipher object's key handling.
#include "TokenTestKeys.h"
#include "token/ConnectionToken.h"
#include "token/TAESEncryption.h"

#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <new>

using token::DecryptConnectionToken;
using token::EncryptConnectionText;
using token::TAESEncryption;
using token::TokenError;

namespace {

// A token is Base64 of a 16-byte IV followed by the padded text. Padding adds 1 to 16 bytes, so n
// text bytes give 16 + (n / 16 + 1) * 16 token bytes, and every 3 of those, or a rest, take 4
// characters. For n = 15 that is 32 bytes and 44 characters.
struct LengthCase {
    int plainBytes;
    int tokenBytes;
    int tokenChars;
    int trailingEquals;
};

void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.plainBytes << " bytes";
}

class TokenLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TokenLengthTest, SizeFollowsPlainLength)
{
    const LengthCase& c = GetParam();
    const QString text(c.plainBytes, QLatin1Char('a'));
    const QString tokenText = EncryptConnectionText(text, testKey);
    EXPECT_EQ(tokenText.size(), c.tokenChars);
    EXPECT_EQ(QByteArray::fromBase64(tokenText.toLatin1()).size(), c.tokenBytes);
    // remove() changes the string it is called on, so it works on a copy; the difference in length
    // is the number of equals signs.
    const qsizetype equals = tokenText.size() - QString(tokenText).remove(QLatin1Char('=')).size();
    EXPECT_EQ(equals, c.trailingEquals);
    EXPECT_FALSE(tokenText.contains(QLatin1Char(' ')) || tokenText.contains(QLatin1Char('"')));
    EXPECT_EQ(DecryptConnectionToken(tokenText, testKey), text);
}

// The rows sit on both sides of each block edge: 15 and 16, 31 and 32, 47 and 48. The equals signs
// follow from the bytes left over after groups of three: 48 leaves none and needs no sign, 64
// leaves one and needs two, 80 leaves two and needs one.
INSTANTIATE_TEST_SUITE_P(Table, TokenLengthTest,
                         ::testing::Values(LengthCase{0, 32, 44, 1}, LengthCase{15, 32, 44, 1},
                                           LengthCase{16, 48, 64, 0}, LengthCase{31, 48, 64, 0},
                                           LengthCase{32, 64, 88, 2}, LengthCase{47, 64, 88, 2},
                                           LengthCase{48, 80, 108, 1}),
                         [](const auto& info) { return std::to_string(info.param.plainBytes) + "Bytes"; });

// A text that fills its block still gets padding, a whole block of it: 16 IV + 16 text + 16
// padding = 48 bytes, or 64 characters.
TEST(TokenCipher, SixteenBytesGiveThreeBlocks)
{
    const QString text = "h=abcdefghijklm\t"; // 16 UTF-8 bytes
    ASSERT_EQ(text.toUtf8().size(), 16);
    const QString tokenText = EncryptConnectionText(text, testKey);
    EXPECT_EQ(tokenText.size(), 64);
    EXPECT_EQ(DecryptConnectionToken(tokenText, testKey), text);
}

// Sizes count UTF-8 bytes, not characters: these six characters are seven bytes.
TEST(TokenCipher, AccentedLetterTakesTwoBytesAndComesBack)
{
    const QString text = QString::fromUtf8("p=caf\xc3\xa9");
    ASSERT_EQ(text.toUtf8().size(), 7);
    EXPECT_EQ(DecryptConnectionToken(EncryptConnectionText(text, testKey), testKey), text);
}

TEST(TokenCipher, EveryEncryptionDrawsAFreshIv)
{
    const QString text = "h=127.0.0.1\tu=anna\tp=pw";
    const QString first = EncryptConnectionText(text, testKey);
    const QString second = EncryptConnectionText(text, testKey);
    EXPECT_NE(first, second);
    // The first 16 decoded bytes are the IV. Comparing them shows that the IV itself changed, not
    // just the ciphertext.
    EXPECT_NE(QByteArray::fromBase64(first.toLatin1()).left(16),
              QByteArray::fromBase64(second.toLatin1()).left(16));
    EXPECT_EQ(DecryptConnectionToken(first, testKey), text);
    EXPECT_EQ(DecryptConnectionToken(second, testKey), text);
}

// Both inputs are accepted as empty text, although the encoder writes neither: for an empty text
// it writes an IV and one block of padding, 32 bytes.
TEST(TokenCipher, EmptyAndIvOnlyTokensGiveEmptyText)
{
    EXPECT_EQ(DecryptConnectionToken("", testKey), QString());
    const QString ivOnly = QString::fromLatin1(QByteArray(16, '\x5a').toBase64());
    EXPECT_EQ(ivOnly.size(), 24);
    EXPECT_EQ(DecryptConnectionToken(ivOnly, testKey), QString());
}

// With the wrong key the decrypted bytes are as good as random, so a single try could pass the
// padding check by luck. Each round draws a new IV and is a new chance; about 39 or 40 refusals
// are expected, and the limit of 30 leaves wide room. A token that does get through must still not
// give the text.
TEST(TokenCipher, TokenUnderAnotherKeyDoesNotOpenToTheText)
{
    const QString text = "h=ftp.example\tu=anna\tp=s3cret";
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const QString tokenText = EncryptConnectionText(text, otherKey);
        try {
            EXPECT_NE(DecryptConnectionToken(tokenText, testKey), text);
        } catch (const TokenError&) {
            ++refused;
        }
    }
    // A wrong key passes the strict padding check only by chance (about 1 in 256).
    EXPECT_GE(refused, 30);
}

struct KeyCase {
    const char* name;
    QString key;
    const char* message;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class TokenKeyRefusalTest : public ::testing::TestWithParam<KeyCase> {};

// Checks the key at three entry points. An empty token would otherwise decrypt to empty text, so
// the throw in the last line shows that the key is checked even when there is nothing to decrypt.
TEST_P(TokenKeyRefusalTest, KeyIsRefused)
{
    const KeyCase& c = GetParam();
    TAESEncryption cipher;
    try {
        cipher.setKey(c.key);
        // FAIL() returns from the test rather than throwing, so the handler below does not catch
        // it.
        FAIL() << "key accepted";
    } catch (const TokenError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(cipher.hasKey());
    EXPECT_THROW(EncryptConnectionText("p=x", c.key), TokenError);
    EXPECT_THROW(DecryptConnectionToken("", c.key), TokenError);
}

// The key is 16 characters as they stand: 32 hexadecimal digits are not decoded to 16 bytes but
// refused for their length. The NonAscii key does have 16 characters, so it passes the length
// check and meets the second message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenKeyRefusalTest,
    ::testing::Values(KeyCase{"Empty", "", "Keylength incorrect, must be 16"},
                      KeyCase{"Fifteen", "0123456789abcde", "Keylength incorrect, must be 16"},
                      KeyCase{"Seventeen", "0123456789abcdef0", "Keylength incorrect, must be 16"},
                      KeyCase{"ThirtyTwoHexDigits", "0123456789abcdef0123456789abcdef",
                              "Keylength incorrect, must be 16"},
                      KeyCase{"NonAscii", QString::fromUtf8("0123456789abcd\xc3\xa9\x66"),
                              "The token key must consist of ASCII characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenCipher, CipherWithoutKeyRefusesWork)
{
    TAESEncryption cipher;
    EXPECT_THROW(cipher.encrypt("x"), TokenError);
    // 32 bytes is a size the encoder itself produces, so the missing key is what remains to be
    // refused.
    EXPECT_THROW(cipher.decrypt(QByteArray(32, 'x')), TokenError);
}

TEST(TokenCipher, IvMustBeSixteenBytes)
{
    EXPECT_THROW(token::EncryptConnectionTextWithIv("p=x", testKey, QByteArray(15, 'a')), TokenError);
    EXPECT_THROW(token::EncryptConnectionTextWithIv("p=x", testKey, QByteArray(17, 'a')), TokenError);
}

// The constructor takes the source of random bytes, and this one reports failure. The key is set
// first, so that the throw comes from the missing IV and not from a missing key.
TEST(TokenCipher, NoRandomBytesIsAFailureNotAWeakToken)
{
    TAESEncryption cipher([](unsigned char*, int) { return false; });
    cipher.setKey(testKey);
    EXPECT_THROW(EncryptConnectionText("p=x", cipher), TokenError);
}

// Looks for the 16 key bytes in a row anywhere in the given memory.
bool holdsKeyBytes(const unsigned char* storage, size_t size)
{
    const QByteArray key = testKey.toLatin1();
    const auto* begin = storage;
    const auto* end = storage + size;
    return std::search(begin, end, key.constBegin(), key.constEnd()) != end;
}

// The cipher is built inside a local buffer and destroyed by an explicit destructor call, so its
// memory can still be read afterwards. The buffer needs the type's own alignment for that.
TEST(TokenCipher, KeyBytesAreWipedWhenTheCipherGoes)
{
    alignas(TAESEncryption) unsigned char storage[sizeof(TAESEncryption)];
    auto* cipher = new (storage) TAESEncryption;
    cipher->setKey(testKey);
    // Shows that the key really lies inside the object. If it were held elsewhere, the check after
    // the destructor would pass without proving anything.
    ASSERT_TRUE(holdsKeyBytes(storage, sizeof storage));
    cipher->~TAESEncryption();
    EXPECT_FALSE(holdsKeyBytes(storage, sizeof storage));
}

} // namespace
