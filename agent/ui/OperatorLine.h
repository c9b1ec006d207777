#pragma once
#include <QString>

class QIODevice;

// Writes AppCaption trimmed, ": ", the text and a line end to standard error (or the given
// device), flushed at once so that a journal sees it when it happens.
void writeOperatorLine(const QString& text, QIODevice* out = nullptr);
