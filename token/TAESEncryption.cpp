/*
 * Encrypts and decrypts with AES-128-CBC through OpenSSL, keeping the IV in front of the
 * ciphertext. A key must be set first; encrypt draws an IV and hands over to encryptWithIv, which
 * pads the data, while decrypt splits off the IV and checks the padding. Both directions share
 * runCipher, which works on whole blocks only. Buffers that held padded or rejected plain bytes
 * are wiped before they are released.
 */
#include "token/TAESEncryption.h"

#include "token/ConnectionToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace token {

namespace {

// Lets the unique_ptr free the context on every way out of runCipher, the throws included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool systemRandom(unsigned char* buffer, int count)
{
    // RAND_bytes reports failure as 0 or -1, so a plain truth test would take -1 for success.
    return RAND_bytes(buffer, count) == 1;
}

// Runs the raw AES-128-CBC transform; padding is handled by the callers so that the
// reader can be as strict as it needs to be.
QByteArray runCipher(bool encrypting, const unsigned char* key, const unsigned char* iv,
                     const unsigned char* input, int length)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw TokenError("No memory for the cipher");
    const int ok = encrypting ? EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv)
                              : EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv);
    // With OpenSSL's padding off, length must be a multiple of 16 and the output is exactly as
    // long as the input. The check after the final call relies on this, and keeps a partly filled
    // buffer from being returned.
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        throw TokenError("The cipher could not be set up");
    QByteArray output(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    const int updated = encrypting ? EVP_EncryptUpdate(context.get(), out, &written, input, length)
                                   : EVP_DecryptUpdate(context.get(), out, &written, input, length);
    const int finished = encrypting ? EVP_EncryptFinal_ex(context.get(), out + written, &last)
                                    : EVP_DecryptFinal_ex(context.get(), out + written, &last);
    if (updated != 1 || finished != 1 || written + last != length)
        throw TokenError("The cipher failed");
    return output;
}

} // namespace

TAESEncryption::TAESEncryption(RandomSource random)
    : m_random(random ? std::move(random) : RandomSource(systemRandom))
{
}

TAESEncryption::~TAESEncryption()
{
    // Unlike a plain memset before the object ends, this call is not optimised away.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

void TAESEncryption::setKey(const QString& key)
{
    if (key.size() != keyLength)
        throw TokenError("Keylength incorrect, must be 16");
    // The key is gathered in a local array, so one refused halfway leaves the earlier m_key and
    // m_hasKey untouched.
    std::array<unsigned char, keyLength> bytes{};
    for (int i = 0; i < keyLength; ++i) {
        const char16_t c = key.at(i).unicode();
        if (c > 0x7f) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            throw TokenError("The token key must consist of ASCII characters");
        }
        bytes[i] = static_cast<unsigned char>(c);
    }
    m_key = bytes;
    OPENSSL_cleanse(bytes.data(), bytes.size());
    m_hasKey = true;
}

void TAESEncryption::requireKey() const
{
    if (!m_hasKey)
        throw TokenError("The cipher has no key");
}

QByteArray TAESEncryption::encrypt(const QByteArray& plain) const
{
    QByteArray iv(blockSize, Qt::Uninitialized);
    if (!m_random(reinterpret_cast<unsigned char*>(iv.data()), blockSize))
        throw TokenError("No random bytes for the IV");
    return encryptWithIv(plain, iv);
}

QByteArray TAESEncryption::encryptWithIv(const QByteArray& plain, const QByteArray& iv) const
{
    requireKey();
    if (iv.size() != blockSize)
        throw TokenError("The IV must be 16 bytes");
    // The pad is 1 to 16, never 0: 20 bytes get 12 more, and 32 bytes get a whole block of 16. The
    // reader can therefore always expect a pad count in the last byte.
    const qsizetype pad = blockSize - plain.size() % blockSize;
    QByteArray padded = plain;
    // Appending gives padded its own storage, so the wipe below does not touch the caller's bytes.
    padded.append(pad, static_cast<char>(pad));
    const QByteArray body =
        runCipher(true, m_key.data(), reinterpret_cast<const unsigned char*>(iv.constData()),
                  reinterpret_cast<const unsigned char*>(padded.constData()), int(padded.size()));
    OPENSSL_cleanse(padded.data(), size_t(padded.size()));
    return iv + body;
}

QByteArray TAESEncryption::decrypt(const QByteArray& ivAndCiphertext) const
{
    requireKey();
    const qsizetype size = ivAndCiphertext.size();
    if (size % blockSize != 0)
        throw TokenError("The token length is not a multiple of 16 bytes");
    // Past this point there is at least one cipher block, which plain.back() needs.
    if (size <= blockSize)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(ivAndCiphertext.constData());
    QByteArray plain = runCipher(false, m_key.data(), bytes, bytes + blockSize, int(size - blockSize));
    const int pad = static_cast<unsigned char>(plain.back());
    // A count above 16 must be ruled out before the loop, or its start index could fall below
    // zero. With a last byte of 12, the last twelve bytes must all be 12.
    bool padOk = pad >= 1 && pad <= blockSize;
    for (qsizetype i = plain.size() - pad; padOk && i < plain.size(); ++i)
        padOk = static_cast<unsigned char>(plain.at(i)) == pad;
    if (!padOk) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw TokenError("The token padding is not valid");
    }
    plain.chop(pad);
    return plain;
}

} // namespace token
