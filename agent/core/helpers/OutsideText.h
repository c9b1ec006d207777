#pragma once
#include <QByteArray>
#include <QString>

// Texts that come from outside the agent (file and zip entry names, server names and
// replies, file contents) are written to the log, the trace, the status and the window only
// through here, so that none of them can start a line of its own or hide what it holds.
// Control characters become C escapes ("\r", "\n", "\t", else "\x1B" or "\u2028"); everything
// else is kept, backslashes included.
QString EscapedText(const QString& text);

// The same for bytes that ought to be UTF-8 (a name as the file system holds it): each byte
// that is not part of a valid UTF-8 sequence is written as "\xE9".
QString EscapedBytes(const QByteArray& bytes);
