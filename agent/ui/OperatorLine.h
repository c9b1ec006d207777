#pragma once
#include "log/StandardErrorLines.h"

#include <QString>

class QIODevice;

// Writes AppCaption trimmed, ": ", the text and a line end to standard error (or the given
// device), flushed at once so that a journal sees it when it happens; in the journal with
// the priority's prefix.
void writeOperatorLine(const QString& text, StandardErrorLines::Priority priority, QIODevice* out = nullptr);
