#pragma once
#include <QString>
#include <QStringList>

namespace token {

// Where the shared token key comes from: PELLAX_TOKEN_KEY, else the file named by
// PELLAX_TOKEN_KEY_FILE, else token.key in programFolder. A key file may end in one line end.
struct TokenKey {
    QString key;    // empty when none was found
    QString source; // where it was read from, or where it was looked for; never the key
};
TokenKey ReadTokenKey(const QString& programFolder);

// The environment variables that lead to the key. Only the agent's own new copy inherits
// them; any other program it starts could otherwise decrypt the token on its command line.
QStringList TokenKeyVariables();

// One sentence for the operator that says where the key is read from.
QString TokenKeyHelpText();

} // namespace token
