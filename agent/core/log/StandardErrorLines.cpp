/*
 * Turns messages into bytes for standard error. Qt's messages come in through handler, which
 * filters them by category and maps their type to a priority; the agent's own come through write,
 * which doesn't filter. Both build their bytes with line and send them through writeBytes.
 */
#include "log/StandardErrorLines.h"

#include "helpers/TextHelpers.h"

#include <QLoggingCategory>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace StandardErrorLines {

namespace {

// Atomic because Qt may call the message handler from any thread.
std::atomic<bool> g_journal{false};
std::atomic<bool> g_qtShown{false};

void writeBytes(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!shown(context.category, g_qtShown.load()))
        return;
    writeBytes(line(qFormatLogMessage(type, context, message), priorityOf(type), g_journal.load()));
    // writeBytes has flushed by now, so the fatal message is out before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QByteArray line(const QString& text, Priority priority, bool journal)
{
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    if (!journal)
        return bytes;
    // The journal reads a prefix per line: a text of several lines gets one on each.
    const QByteArray prefix = '<' + QByteArray::number(int(priority)) + '>';
    QByteArray prefixed;
    // The last line end is cut off first, or split would yield an empty extra part. "a\nb" as a
    // warning becomes "<4>a\n<4>b\n".
    for (const QByteArray& part : bytes.chopped(1).split('\n'))
        prefixed += prefix + part + '\n';
    return prefixed;
}

Priority priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Debug;
    case QtInfoMsg:
        return Info;
    case QtWarningMsg:
        return Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return Error;
    }
    return Warning;
}

bool shown(const char* category, bool qtMessagesShown)
{
    // Seven characters are compared, the dot included, so "pellax.trace" passes and "pellaxother"
    // does not. A null category counts as foreign.
    if (category && std::strncmp(category, "pellax.", 7) == 0)
        return true;
    return qtMessagesShown;
}

bool wordsAskForTrace(const QStringList& words)
{
    for (const QString& word : words) {
        if (StartsWithKeyword(word, QLatin1String("-DEBUG")))
            return true;
    }
    return false;
}

void install(bool journal, const QStringList& words)
{
    // Both switches are set before the handler goes in, so the first message it receives already
    // follows them.
    g_journal.store(journal);
    g_qtShown.store(wordsAskForTrace(words));
    qInstallMessageHandler(handler);
}

void showQtMessages(bool shown)
{
    g_qtShown.store(shown);
}

void write(const QString& text, Priority priority)
{
    writeBytes(line(text, priority, g_journal.load()));
}

} // namespace StandardErrorLines
