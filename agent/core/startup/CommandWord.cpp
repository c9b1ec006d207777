/*
 * Picks values and folders out of command-line words as plain text, never looking at the disk.
 */
#include "CommandWord.h"

#include "helpers/TextHelpers.h"

QString CommandWordValue(const QString& word)
{
    // Only the first "=" splits, so "-PREFIX=a=b" gives "a=b".
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QString value = word.mid(equals + 1);
    if (value.startsWith(QLatin1Char('"')))
        value = UnquoteParam(value);
    return value;
}

QString SlashesTurned(const QString& path)
{
    return ReplaceAll(path, QStringLiteral("/"), QStringLiteral("\\"));
}

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('\\');
}
