/*
 * Turns the three connection texts into an option holding an encrypted token. The constructor
 * settles once whether the key is usable, leaving either a configured cipher or a sentence that
 * says why there is none. Each later call of parameterFor relies on that outcome.
 */
#include "core/ParameterBuilder.h"

#include "token/ConnectionToken.h"

namespace varnel {

ParameterBuilder::ParameterBuilder(const token::TokenKey& key, token::TAESEncryption::RandomSource random)
{
    if (key.key.isEmpty()) {
        m_keyProblem = QStringLiteral("No token key in ") + key.source + QStringLiteral(". ") +
                       token::TokenKeyHelpText();
        return;
    }
    auto cipher = std::make_unique<token::TAESEncryption>(std::move(random));
    try {
        cipher->setKey(key.key);
    } catch (const token::TokenError& refusal) {
        m_keyProblem = QStringLiteral("The token key in ") + key.source + QStringLiteral(" is refused (") +
                       QString::fromUtf8(refusal.what()) + QStringLiteral("). ") + token::TokenKeyHelpText();
        return;
    }
    // Stored only after setKey has accepted the key, so a non-null m_cipher means a usable one.
    m_cipher = std::move(cipher);
}

QString ParameterBuilder::parameterFor(const QString& host, const QString& user,
                                       const QString& password) const
{
    // Tested before the cipher, so three empty texts give an empty result even without a key.
    if (host.isEmpty() && user.isEmpty() && password.isEmpty())
        return {};
    if (!m_cipher)
        throw token::TokenError("No usable token key");
    const QString connectionText = token::BuildConnectionText(host, user, password);
    return optionPrefix() + token::EncryptConnectionText(connectionText, *m_cipher);
}

} // namespace varnel
