#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What reaches standard error, and in which form. The agent's own lines always; Qt's own
// warnings (a missing XDG_RUNTIME_DIR, a font database) only with -DEBUG; the trace by its
// own switch. Where standard error is the journal, each line starts with its syslog
// priority ("<3>" an error, "<4>" a warning, "<7>" debugging), so the journal files errors
// as errors.
namespace StandardErrorLines {

enum Priority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// Installs the Qt message handler; journal: standard error is the journal. Before the words
// are read, Qt's own messages are shown when a word asks for the trace.
void install(bool journal, const QStringList& words);
// Once start-up has read the words: whether Qt's own messages are shown.
void showQtMessages(bool shown);

// The bytes written for one line of text (a line end added when missing).
QByteArray line(const QString& text, Priority priority, bool journal);
// The priority of a Qt message of this type.
Priority priorityOf(QtMsgType type);
// Whether a message of the category is written: the trace and the agent's own always (they
// have their own switches), anything else only while Qt's messages are shown.
bool shown(const char* category, bool qtMessagesShown);
// True when one of the words switches the trace on (matched as the option walk does).
bool wordsAskForTrace(const QStringList& words);
// Writes one line to standard error in the installed form, flushed at once.
void write(const QString& text, Priority priority);

} // namespace StandardErrorLines
