/*
 * Builds one captioned line and formats it for the given device, or without one hands it to
 * standard error.
 */
#include "OperatorLine.h"

#include "AgentSettings.h"

#include <QIODevice>

void writeOperatorLine(const QString& text, StandardErrorLines::Priority priority, QIODevice* out)
{
    const QString line = AppCaption.trimmed() + QStringLiteral(": ") + text;
    if (out)
        out->write(StandardErrorLines::line(line, priority, false));
    else
        StandardErrorLines::write(line, priority);
}
