#pragma once
#include "MessageSink.h"

#include <QString>

// The agent's message box: the text with the application caption; flags are passed through
// unchanged. Returns the button pressed (MessageAnswer).
int ShowAppMessage(MessageSink& messages, const QString& text, unsigned flags);
