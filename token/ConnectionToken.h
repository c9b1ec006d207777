#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace token {

class TAESEncryption;

// A token that cannot be read or written: bad base64, length, padding or UTF-8, a refused
// key, no random bytes. The message never holds the key or the plain text.
class TokenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fields of a connection text, each present or absent.
struct ConnectionFields {
    std::optional<QString> host;
    std::optional<QString> user;
    std::optional<QString> password;
};

// "h=" host TAB "u=" user TAB "p=" password, each written when its box is not empty and
// trimmed of characters of code 32 or below. Empty when all three are empty.
QString BuildConnectionText(const QString& host, const QString& user, const QString& password);

// AES-128-CBC under the 16-character key, a fresh random IV in front, PKCS#7, base64.
QString EncryptConnectionText(const QString& connectionText, const QString& key);
// The same with a cipher object that already holds the key (the encoder keeps one per window).
QString EncryptConnectionText(const QString& connectionText, const TAESEncryption& cipher);
// The same with a given IV, for known-answer tests only.
QString EncryptConnectionTextWithIv(const QString& connectionText, const QString& key, const QByteArray& iv);

// The connection text inside a token; strict: throws TokenError on anything the encoder
// never writes. An empty token, or one of 16 bytes, gives the empty text.
QString DecryptConnectionToken(const QString& tokenText, const QString& key);

// TAB-separated fields "h=", "u=", "p=" (lower case); empty and unknown fields are skipped,
// a later field replaces an earlier one of the same letter.
ConnectionFields ParseConnectionText(const QString& connectionText);

} // namespace token
