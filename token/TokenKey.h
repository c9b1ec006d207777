#pragma once
#include <QString>

namespace token {

// Where the shared token key comes from: PELLAX_TOKEN_KEY, else the file named by
// PELLAX_TOKEN_KEY_FILE, else token.key in programFolder. A key file may end in one line end.
struct TokenKey {
    QString key;    // empty when none was found
    QString source; // where it was read from, or where it was looked for; never the key
};
TokenKey ReadTokenKey(const QString& programFolder);

// One sentence for the operator that says where the key is read from.
QString TokenKeyHelpText();

} // namespace token
