#include "token/TokenKey.h"

#include "platform/OpenWithoutWaiting.h"

#include <QDir>
#include <QFile>

namespace token {

namespace {

const char keyVariable[] = "PELLAX_TOKEN_KEY";
const char keyFileVariable[] = "PELLAX_TOKEN_KEY_FILE";

// A real key is 16 characters; anything much longer is not a key file, and reading a
// large file whole would only waste memory.
constexpr qint64 keyFileReadLimit = 4096;

QString readKeyFile(const QString& path)
{
    // Only a plain file, told by the opened descriptor: opening a pipe or a device could hold
    // the start-up for ever, also one swapped in under the name after a check.
    const int fd = platform::openRegularFileForReading(path);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        platform::closeDescriptor(fd);
        return {};
    }
    QByteArray bytes = file.read(keyFileReadLimit);
    // Editors end a file in one line end; more than that is left for the length check.
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

QStringList TokenKeyVariables()
{
    return {QString::fromLatin1(keyVariable), QString::fromLatin1(keyFileVariable)};
}

TokenKey ReadTokenKey(const QString& programFolder)
{
    if (!qEnvironmentVariableIsEmpty(keyVariable))
        return {qEnvironmentVariable(keyVariable),
                QStringLiteral("the environment variable PELLAX_TOKEN_KEY")};
    QString path;
    if (!qEnvironmentVariableIsEmpty(keyFileVariable))
        path = qEnvironmentVariable(keyFileVariable);
    else
        path = QDir(programFolder).filePath(QStringLiteral("token.key"));
    return {readKeyFile(path), QStringLiteral("the file ") + QDir::toNativeSeparators(path)};
}

QString TokenKeyHelpText()
{
    return QStringLiteral("The token key (16 characters) is read from the environment variable "
                          "PELLAX_TOKEN_KEY, else from the file named by PELLAX_TOKEN_KEY_FILE, "
                          "else from the file token.key beside the program.");
}

} // namespace token
