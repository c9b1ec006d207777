#pragma once
#include <QByteArray>
#include <QString>

namespace token {

// Base64 with the standard alphabet, "=" padding and no line breaks.
QString encodeBase64(const QByteArray& bytes);

// Only what encodeBase64 writes is accepted: characters of the alphabet in groups of four,
// at most two "=" and only at the end, no white space. Anything else throws TokenError.
QByteArray decodeBase64Strict(const QString& text);

} // namespace token
