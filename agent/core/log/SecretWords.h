#pragma once
#include <QString>

// What every written text (the session log, the trace) shows for a secret: eight asterisks.
inline const QString SecretMask = QStringLiteral("********");

// A command-line word as the log and the trace show it: a secret option ("-PASS=") as its
// keyword and the mask, anything else unchanged. A new secret option is one more row here.
QString MaskedWord(const QString& word);
