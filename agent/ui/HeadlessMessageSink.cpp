#include "HeadlessMessageSink.h"

#include "OperatorLine.h"

namespace {

// A box without a window is a complaint unless it says it only informs or asks.
StandardErrorLines::Priority priorityFor(unsigned flags)
{
    if (flags & MessageFlags::IconInformation)
        return StandardErrorLines::Info;
    if (flags & MessageFlags::YesNo)
        return StandardErrorLines::Notice;
    return StandardErrorLines::Error;
}

} // namespace

int HeadlessMessageSink::show(const QString& text, unsigned flags)
{
    writeOperatorLine(text, priorityFor(flags), m_out);
    return (flags & MessageFlags::YesNo) ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void HeadlessMessageSink::note(const QString& text)
{
    writeOperatorLine(text, StandardErrorLines::Warning, m_out);
}
