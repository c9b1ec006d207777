#pragma once
#include "token/TAESEncryption.h"
#include "token/TokenKey.h"

#include <QString>
#include <memory>

namespace varnel {

// The encoder's work without a window: one cipher object configured with the shared token
// key, and the "-CONNECT=" option for the three boxes. When the key is missing or refused
// there is no cipher, and keyProblem() says where the key is read from.
class ParameterBuilder {
public:
    explicit ParameterBuilder(const token::TokenKey& key, token::TAESEncryption::RandomSource random = {});

    bool hasKey() const { return m_cipher != nullptr; }
    // One plain sentence for the parameter box; empty when the key is usable. Never the key.
    QString keyProblem() const { return m_keyProblem; }

    // "-CONNECT=" and a fresh token for the raw box texts, or the empty text when all three are
    // empty. Throws token::TokenError when encryption fails or there is no usable key.
    QString parameterFor(const QString& host, const QString& user, const QString& password) const;

    static QString optionPrefix() { return QStringLiteral("-CONNECT="); }

private:
    std::unique_ptr<token::TAESEncryption> m_cipher;
    QString m_keyProblem;
};

} // namespace varnel
