/*
 * Hands text and flags to the given sink and returns its answer.
 */
#include "helpers/AppMessage.h"

int ShowAppMessage(MessageSink& messages, const QString& text, unsigned flags)
{
    return messages.show(text, flags);
}
