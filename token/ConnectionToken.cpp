/*
 * Builds the tab-separated connection text, wraps it into a token, and undoes both steps. On the
 * way out the text becomes UTF-8, then IV and ciphertext, then base64; reading runs the same
 * stages backwards, and a TokenError from one of them ends the call. Each function that takes a
 * key string makes its own short-lived cipher and must set the key before using it.
 */
#include "token/ConnectionToken.h"

#include "token/Base64.h"
#include "token/TAESEncryption.h"

#include <QStringDecoder>
#include <QStringList>

namespace token {

namespace {

const QChar fieldSeparator(u'\t');

// Blanks and control characters (code 32 or below) at either end are dropped.
QString trimLow(const QString& text)
{
    // Text of blanks alone moves begin up to end, so the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString decodeUtf8Strict(const QByteArray& bytes)
{
    // A leading byte-order mark is part of the text, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The conversion runs when the result is stored as a QString, so hasError() means something
    // only afterwards. Being stateless, the decoder also reports a sequence cut off at the end.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw TokenError("The token does not hold UTF-8 text");
    return text;
}

} // namespace

QString BuildConnectionText(const QString& host, const QString& user, const QString& password)
{
    QString text;
    // Emptiness is tested before trimming, so a host of one blank still writes "h=" and parses
    // back as present but empty. A host "a" alone gives "h=a" and a tab; the parser skips the
    // empty piece after it.
    if (!host.isEmpty())
        text += QStringLiteral("h=") + trimLow(host) + fieldSeparator;
    if (!user.isEmpty())
        text += QStringLiteral("u=") + trimLow(user) + fieldSeparator;
    if (!password.isEmpty())
        text += QStringLiteral("p=") + trimLow(password);
    return text;
}

QString EncryptConnectionText(const QString& connectionText, const TAESEncryption& cipher)
{
    return encodeBase64(cipher.encrypt(connectionText.toUtf8()));
}

QString EncryptConnectionText(const QString& connectionText, const QString& key)
{
    TAESEncryption cipher;
    cipher.setKey(key);
    return EncryptConnectionText(connectionText, cipher);
}

QString EncryptConnectionTextWithIv(const QString& connectionText, const QString& key, const QByteArray& iv)
{
    TAESEncryption cipher;
    cipher.setKey(key);
    return encodeBase64(cipher.encryptWithIv(connectionText.toUtf8(), iv));
}

QString DecryptConnectionToken(const QString& tokenText, const QString& key)
{
    TAESEncryption cipher;
    cipher.setKey(key);
    return decodeUtf8Strict(cipher.decrypt(decodeBase64Strict(tokenText)));
}

ConnectionFields ParseConnectionText(const QString& connectionText)
{
    ConnectionFields fields;
    if (connectionText.isEmpty())
        return fields;
    for (const QString& field : connectionText.split(fieldSeparator)) {
        if (field.isEmpty())
            continue;
        // Drops the letter and the character after it: "u=bob" gives "bob".
        const QString value = trimLow(field.mid(2));
        switch (field.at(0).unicode()) {
        case u'h':
            fields.host = value;
            break;
        case u'u':
            fields.user = value;
            break;
        case u'p':
            fields.password = value;
            break;
        default:
            break;
        }
    }
    return fields;
}

} // namespace token
