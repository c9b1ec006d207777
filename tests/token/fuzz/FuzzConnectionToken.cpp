// libFuzzer target for what the agent reads from its command line: a "-CONNECT=" token and
// the connection text inside it. Any crash, sanitizer report or broken invariant is a finding.
#include "token/ConnectionToken.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const QString fuzzKey = QStringLiteral("0123456789abcdef");

bool trimmed(const QString& value)
{
    return value.isEmpty() || (value.front().unicode() > 32 && value.back().unicode() > 32);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readFields(const QString& connectionText)
{
    const token::ConnectionFields fields = token::ParseConnectionText(connectionText);
    for (const auto& value : {fields.host, fields.user, fields.password}) {
        if (value) {
            check(!value->contains(QLatin1Char('\t')));
            check(trimmed(*value));
        }
    }
}

void readToken(const QString& tokenText)
{
    QString connectionText;
    try {
        connectionText = token::DecryptConnectionToken(tokenText, fuzzKey);
    } catch (const token::TokenError&) {
        return;
    }
    readFields(connectionText);
    // Whatever opens must seal again into a token that opens to the same text.
    const QByteArray iv = QByteArray::fromBase64(tokenText.toLatin1()).left(16);
    if (iv.size() == 16) {
        const QString again = token::EncryptConnectionTextWithIv(connectionText, fuzzKey, iv);
        check(token::DecryptConnectionToken(again, fuzzKey) == connectionText);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: // the token text as given on the command line
        readToken(QString::fromUtf8(rest));
        break;
    case 1: // raw token bytes, so that the cipher, padding and UTF-8 checks are reached often
        readToken(QString::fromLatin1(rest.toBase64()));
        break;
    default: // a connection text straight to the field reader
        readFields(QString::fromUtf8(rest));
        break;
    }
    return 0;
}
