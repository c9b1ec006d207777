#include "HeadlessMessageSink.h"

#include "AgentSettings.h"

#include <QIODevice>
#include <cstdio>

int HeadlessMessageSink::show(const QString& text, unsigned flags)
{
    QString line = AppCaption.trimmed() + QStringLiteral(": ") + text;
    if (!line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    const QByteArray bytes = line.toLocal8Bit();
    if (m_out) {
        m_out->write(bytes);
    } else {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return (flags & MessageFlags::YesNo) ? MessageAnswer::Yes : MessageAnswer::Ok;
}
