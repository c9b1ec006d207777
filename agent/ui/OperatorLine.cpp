#include "OperatorLine.h"

#include "AgentSettings.h"

#include <QIODevice>
#include <cstdio>

void writeOperatorLine(const QString& text, QIODevice* out)
{
    QString line = AppCaption.trimmed() + QStringLiteral(": ") + text;
    if (!line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    const QByteArray bytes = line.toLocal8Bit();
    if (out) {
        out->write(bytes);
    } else {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
}
