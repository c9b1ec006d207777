#include "HeadlessMessageSink.h"

#include "OperatorLine.h"

int HeadlessMessageSink::show(const QString& text, unsigned flags)
{
    writeOperatorLine(text, m_out);
    return (flags & MessageFlags::YesNo) ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void HeadlessMessageSink::note(const QString& text)
{
    writeOperatorLine(text, m_out);
}
