/*
 * Converts between bytes and base64 text with OpenSSL's block routines. Encoding sizes its buffer
 * beforehand and cuts it to the reported length. Decoding checks length, padding and alphabet
 * itself before OpenSSL sees the text.
 */
#include "token/Base64.h"

#include "token/ConnectionToken.h"

#include <openssl/evp.h>

namespace token {

namespace {

bool isAlphabet(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

QString encodeBase64(const QByteArray& bytes)
{
    // Room for the NUL that EVP_EncodeBlock adds: 16 bytes need 4 * 6 + 1 = 25, of which 24 are
    // kept.
    QByteArray out(4 * ((bytes.size() + 2) / 3) + 1, Qt::Uninitialized);
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    out.truncate(written);
    return QString::fromLatin1(out);
}

QByteArray decodeBase64Strict(const QString& text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        throw TokenError("The token is not base64");
    qsizetype padding = 0;
    while (padding < 2 && padding < size && text.at(size - 1 - padding) == QLatin1Char('='))
        ++padding;
    // EVP_DecodeBlock skips white space at the ends, so it must be refused here, as must a third
    // "=".
    for (qsizetype i = 0; i < size - padding; ++i) {
        if (!isAlphabet(text.at(i).unicode()))
            throw TokenError("The token is not base64");
    }
    if (size == 0)
        return {};
    const QByteArray ascii = text.toLatin1();
    // 24 characters ending in "==" decode to 18 bytes, and chopping 2 leaves 16.
    QByteArray out(size / 4 * 3, Qt::Uninitialized);
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(ascii.constData()), int(ascii.size()));
    if (decoded != out.size())
        throw TokenError("The token is not base64");
    // EVP_DecodeBlock counts the bytes that stand for "=" as if they were data.
    out.chop(padding);
    return out;
}

} // namespace token
