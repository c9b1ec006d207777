/*
 * Builds the help and version texts as plain strings and leaves the printing to the caller.
 */
#include "core/Usage.h"

#include "token/TokenKey.h"

namespace varnel {

QString UsageText()
{
    return QStringLiteral("Usage: varnel\n"
                          "\n"
                          "Opens a window that encrypts an FTP host, user name and password into a\n"
                          "connection token and shows the -CONNECT= option for pellax, ready to copy.\n") +
           token::TokenKeyHelpText() +
           QStringLiteral("\n"
                          "\n"
                          "  --help, -h, -?   this text\n"
                          "  --version        the version\n");
}

QString VersionText()
{
    // VARNEL_VERSION must expand to a string literal, because QStringLiteral forms its text at
    // compile time.
    return QStringLiteral("Varnel - Version ") + QStringLiteral(VARNEL_VERSION) + QLatin1Char('\n');
}

} // namespace varnel
