#include "SecretWords.h"

#include "helpers/TextHelpers.h"

namespace {
// Options whose value must never be written anywhere but to a new copy of the agent.
const QString secretOptions[] = {QStringLiteral("-PASS=")};
} // namespace

QString MaskedWord(const QString& word)
{
    for (const QString& option : secretOptions) {
        if (StartsWithKeyword(word, option))
            return option + SecretMask;
    }
    return word;
}
