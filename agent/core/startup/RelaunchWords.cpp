/*
 * Builds the words a fresh copy of the agent is started with, once as one blank-separated string
 * and once as a list.
 */
#include "RelaunchWords.h"

#include "helpers/TextHelpers.h"

void CollectRelaunchWords(const QStringList& words, AgentSettings& settings)
{
    static const QString skipped[] = {QStringLiteral("-XY"), QStringLiteral("-START"),
                                      QStringLiteral("-MINIMIZE"), QStringLiteral("-SILENT")};
    for (const QString& word : words) {
        bool skip = false;
        for (const QString& keyword : skipped)
            skip = skip || StartsWithKeyword(word, keyword);
        if (skip)
            continue;
        // Both forms are appended to without clearing, so a second call on the same settings would
        // double the words.
        settings.relaunchParams += word + QLatin1Char(' ');
        settings.relaunchWords << word;
    }
}
