#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

namespace token {

// AES-128-CBC with a random IV in front of the ciphertext and PKCS#7 padding. The key is the
// ASCII codes of 16 characters, taken as text and never decoded. Its bytes are wiped when
// the object goes, so a finished cipher leaves no key behind in memory. Failures throw
// TokenError; their messages never hold the key or the plain bytes.
class TAESEncryption {
public:
    // Fills count bytes and answers true, or answers false when no random bytes are to be had.
    using RandomSource = std::function<bool(unsigned char* buffer, int count)>;

    static constexpr int blockSize = 16;
    static constexpr int keyLength = 16;

    // The operating system's cryptographic generator, unless another source is handed in.
    explicit TAESEncryption(RandomSource random = {});
    ~TAESEncryption();
    TAESEncryption(const TAESEncryption&) = delete;
    TAESEncryption& operator=(const TAESEncryption&) = delete;

    // Refused with "Keylength incorrect, must be 16" unless exactly 16 characters; a key with
    // characters outside ASCII is refused too, since it has no 16-byte form.
    void setKey(const QString& key);
    bool hasKey() const { return m_hasKey; }

    // IV (16 fresh random bytes) followed by the ciphertext of the padded plain bytes.
    QByteArray encrypt(const QByteArray& plain) const;
    QByteArray encryptWithIv(const QByteArray& plain, const QByteArray& iv) const;

    // The plain bytes of IV + ciphertext. Empty or IV-only input gives no bytes; a length
    // that is not a multiple of 16 or padding that PKCS#7 never writes is refused.
    QByteArray decrypt(const QByteArray& ivAndCiphertext) const;

private:
    void requireKey() const;

    std::array<unsigned char, keyLength> m_key{};
    bool m_hasKey = false;
    RandomSource m_random;
};

} // namespace token
