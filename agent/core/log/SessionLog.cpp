/*
 * Writes log text through OpenLog, write and CloseLog blocks, which LogLine and LogText wrap for a
 * single text. OpenLog opens the file or takes over the one a burst kept; write passes the bytes
 * on and notes in m_failure what went wrong; CloseLog then decides whether the file stays open and
 * reports trouble or recovery. While a line is held, the same calls fill m_heldText and leave the
 * file alone. Lines aside queue in m_heldLines, and whichever step ends the open line writes them
 * out.
 */
#include "log/SessionLog.h"

#include "AgentSettings.h"
#include "helpers/OutsideText.h"
#include "log/FormatNow.h"
#include "log/SecretWords.h"
#include "log/Trace.h"
#include "path/SpoolPath.h"
#include "platform/OpenWithoutWaiting.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <cerrno>
#include <utility>

SessionLog::SessionLog(QString logFile) : m_logFile(std::move(logFile)) {}

SessionLog::~SessionLog()
{
    // The connected lambda captures this object, and the event dispatcher can outlive it.
    QObject::disconnect(m_waitWatch);
}

void SessionLog::setLogFile(const QString& logFile)
{
    if (m_logOpen)
        CloseLog();
    // Within a burst CloseLog keeps the file, so it is closed here as well; otherwise later writes
    // would still go to the old name.
    closeFile();
    m_logFile = logFile;
    m_lineOpen = false;
    // A new file starts with a clean record, so its first failure is reported even when the old
    // file was already failing.
    m_trouble = {};
}

void SessionLog::OpenLog(bool withStamp)
{
    if (m_logFile.isEmpty())
        return;
    if (m_holding) {
        m_logOpen = true; // writes go to the held text; the file is not touched
    } else if (!m_logOpen && m_file) {
        m_logOpen = true; // kept open by the burst
    } else if (!m_logOpen) {
        // Never waits: a pipe that no one reads is a log that cannot be opened. The descriptor
        // appends by itself (a seek to the end would fail on a pipe or a terminal); unbuffered
        // so that a failed write is seen at once.
        const int fd = platform::openAppendWithoutWaiting(SpoolPath(m_logFile).native());
        // Saved at once, since the allocation that follows may change errno.
        const int openError = errno;
        auto file = std::make_unique<QFile>();
        if (fd < 0 ||
            !file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            // The QFile takes the descriptor over only when its open succeeds, so after a failure
            // it has to be closed here.
            if (fd >= 0)
                platform::closeDescriptor(fd);
            m_logOpen = false;
            failedWith(fd < 0 ? qt_error_string(openError) : file->errorString());
            return;
        }
        // Cleared only with a fresh open. A kept file can't carry an old failure, because CloseLog
        // closes the file whenever one is noted.
        m_failure.clear();
        m_file = std::move(file);
        m_logOpen = true;
    }
    if (withStamp)
        write(stamp());
}

void SessionLog::LogLine(const QString& text, bool withStamp)
{
    if (m_logFile.isEmpty())
        return;
    OpenLog(withStamp);
    if (m_logOpen)
        writeLine(EscapedText(text));
    CloseLog();
}

void SessionLog::LogText(const QString& text, bool withStamp)
{
    if (m_logFile.isEmpty())
        return;
    OpenLog(withStamp);
    if (m_logOpen)
        write(EscapedText(text));
    CloseLog();
}

void SessionLog::LogAside(const QString& text)
{
    if (m_logFile.isEmpty())
        return;
    if (m_lineOpen || m_holding) {
        // The stamp is taken now, not when the line is finally written, so it shows when the event
        // happened.
        m_heldLines << stamp() + EscapedText(text);
        return;
    }
    LogLine(text, true);
}

void SessionLog::holdLine()
{
    if (m_logFile.isEmpty() || m_holding)
        return;
    m_holding = true;
    // Held writes change m_lineOpen as real ones do; dropLine() needs the earlier value, since the
    // file never saw those writes.
    m_lineOpenBeforeHold = m_lineOpen;
    m_heldText.clear();
}

void SessionLog::releaseLine()
{
    if (!m_holding)
        return;
    // Must come before OpenLog and write, which would otherwise add the text to m_heldText again.
    m_holding = false;
    const QString text = std::exchange(m_heldText, {});
    if (text.isEmpty()) {
        // With no text to write, nothing else would release the waiting asides. If a line was
        // already open before the hold, they go on waiting for its end.
        if (!m_lineOpen)
            writeAsides();
        return;
    }
    OpenLog(false);
    if (m_logOpen)
        write(text);
    CloseLog();
}

void SessionLog::dropLine()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_heldText.clear();
    m_lineOpen = m_lineOpenBeforeHold;
    if (!m_lineOpen)
        writeAsides();
}

void SessionLog::writeAsides()
{
    // The queue is emptied before writing, because write() looks at it after every finished line
    // and would send the same asides again.
    const QStringList held = std::exchange(m_heldLines, {});
    if (held.isEmpty())
        return;
    OpenLog(false);
    if (m_logOpen)
        for (const QString& line : held)
            write(line + QStringLiteral("\r\n"));
    CloseLog();
}

void SessionLog::CloseLog()
{
    if (m_logFile.isEmpty() && !m_file)
        return;
    if (m_holding) {
        m_logOpen = false;
        return;
    }
    // False after a failed open, which OpenLog has already reported. Going on would find m_file
    // null, so such a call only tidies up.
    const bool blockEnds = m_logOpen && m_file;
    m_logOpen = false;
    if (!blockEnds) {
        if (m_bursts == 0)
            closeFile();
        return;
    }
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError) {
        ++m_writeFailures;
        if (m_failure.isEmpty())
            m_failure = m_file->errorString();
    }
    // A burst keeps a file that takes its writes; after a failed one the next write opens anew.
    if (m_bursts == 0 || !m_failure.isEmpty())
        closeFile();
    // The result is judged once per block, after all its writes, so a block with several failed
    // writes gives at most one notice.
    if (m_failure.isEmpty())
        troubleEnded();
    else
        failedWith(m_failure);
}

void SessionLog::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
}

void SessionLog::beginBurst()
{
    // The count rises even when the function returns here, so nested bursts stay balanced with
    // endBurst(). The connection is kept after the burst and serves later ones.
    if (m_bursts++ > 0 || m_waitWatch)
        return;
    // Connected once, on the thread that writes: every wait of its event loop ends a burst's open.
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
        m_waitWatch = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, [this] { pause(); });
}

void SessionLog::endBurst()
{
    if (m_bursts > 0 && --m_bursts == 0)
        pause();
}

void SessionLog::pause()
{
    // An open block still needs its file; the CloseLog that ends the block decides about it then.
    if (!m_logOpen)
        closeFile();
}

void SessionLog::write(const QString& text)
{
    if (!m_logOpen || text.isEmpty())
        return;
    if (m_holding) {
        m_heldText += text;
        m_lineOpen = !text.endsWith(QStringLiteral("\r\n"));
        return;
    }
    if (!m_file)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    // A short write is tried on, so that the call that fails tells why (a full disk).
    qsizetype done = 0;
    // If 60 of 100 bytes are taken, the next call offers the remaining 40 from offset 60. Zero or
    // a negative result ends the loop, so it can't spin on a file that takes nothing.
    while (done < bytes.size()) {
        const qint64 written = m_file->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            ++m_writeFailures;
            if (m_failure.isEmpty())
                m_failure = m_file->errorString();
            break;
        }
        done += written;
    }
    // Follows the text that was meant to be written, even when the write failed, so a lost line
    // end doesn't keep asides waiting.
    m_lineOpen = !text.endsWith(QStringLiteral("\r\n"));
    if (m_lineOpen || m_heldLines.isEmpty())
        return;
    // Taken out of the member first: each write below ends a line and comes back to this point,
    // where it must find the queue empty.
    const QStringList held = std::exchange(m_heldLines, {});
    for (const QString& line : held)
        write(line + QStringLiteral("\r\n"));
}

void SessionLog::writeLine(const QString& text)
{
    write(text + QStringLiteral("\r\n"));
}

void SessionLog::failedWith(const QString& reason)
{
    // No kind is passed, so a different reason during the same series of failures is not announced
    // again.
    if (!m_trouble.failed())
        return;
    const QString text = QStringLiteral("Session log ") + SpoolPath(m_logFile).shown() +
                         QStringLiteral(" cannot be written (") + reason +
                         QStringLiteral("); its lines are lost until it can be written again.");
    Trace::warning(text);
    if (m_troubleNotice)
        m_troubleNotice(text);
}

void SessionLog::troubleEnded()
{
    if (!m_trouble.recovered())
        return;
    const QString text =
        QStringLiteral("Session log ") + SpoolPath(m_logFile).shown() + QStringLiteral(" is written again.");
    Trace::message(text);
    if (m_troubleNotice)
        m_troubleNotice(text);
}

void SessionLog::writeHeader(const QStringList& words)
{
    OpenLog(false);
    if (!m_logOpen)
        return;
    writeLine(dots());
    writeLine(QStringLiteral("         NEW ") + AppCaption + QStringLiteral(" (64bit) session"));
    QString parameters = QStringLiteral("                               Parameters: ");
    // Words are masked one by one before joining, because MaskedWord recognises an option only at
    // the start of the text it gets.
    for (const QString& word : words)
        parameters += MaskedWord(word) + QLatin1Char(' ');
    writeLine(EscapedText(parameters));
    writeLine(dots());
    CloseLog();
}

QString SessionLog::stamp()
{
    return FormatNow(QStringLiteral("ddddd hh:mm:ss")) + QStringLiteral(": ");
}

QString SessionLog::dots()
{
    return QString(100, QLatin1Char('.'));
}
