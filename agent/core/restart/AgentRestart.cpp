#include "restart/AgentRestart.h"

#include "log/FormatNow.h"
#include "log/SecretWords.h"
#include "log/SessionLog.h"
#include "log/Trace.h"
#include "platform/ServiceManager.h"

#include <QCoreApplication>

namespace {
// The new copy needs the password; the trace never shows it.
QString traceText(const QStringList& words)
{
    QStringList shown;
    for (const QString& word : words)
        shown << MaskedWord(word);
    return shown.join(QLatin1Char(' '));
}
} // namespace

AgentRestart::AgentRestart(AgentContext& context, EngineBinding& engine, ProcessLauncher& launcher)
    : m_context(context), m_engine(engine), m_launcher(launcher)
{
}

QStringList AgentRestart::relaunchWords() const
{
    const AgentSettings& s = m_context.settings;
    const QPoint at = m_context.view.windowPosition();
    QStringList words = s.relaunchWords;
    words << QStringLiteral("-XY=%1,%2").arg(at.x()).arg(at.y());
    words << QStringLiteral("-START=%1").arg(s.filesProcessed);
    // The new copy opens in the visibility the operator left this one in.
    if (s.silent)
        words << QStringLiteral("-SILENT");
    else if (!m_context.view.isWindowVisible())
        words << QStringLiteral("-MINIMIZE");
    return words;
}

void AgentRestart::passCloseOn()
{
    if (!m_context.lifetime.handedOver())
        return;
    if (m_launcher.askLastStartedToClose())
        Trace::message(QStringLiteral("restart: the close is passed on to the new copy"));
    else
        Trace::warning(QStringLiteral("restart: the new copy could not be asked to close"));
}

bool AgentRestart::restartDue() const
{
    const AgentSettings& s = m_context.settings;
    return s.restartAfter > 0 && s.filesProcessed > s.startCount && s.filesProcessed % s.restartAfter == 0;
}

void AgentRestart::RestartAgent(const QByteArray& handOver)
{
    // A close under way ends the agent: no new copy takes up the input behind it.
    if (m_context.poll.closing)
        return;
    Trace::enterMethod(QStringLiteral("RestartAgent"));
    const QStringList words = relaunchWords();
    m_engine.unloadTolvex();

    AgentSettings& s = m_context.settings;
    SessionLog& log = m_context.log;
    if (!s.logFile.isEmpty()) {
        log.OpenLog(true);
        if (log.logOpen()) {
            log.writeLine(FormatNow(QStringLiteral("ddddd hh:mm:ss")) + QStringLiteral(": restart, ") +
                          QString::number(s.filesProcessed) + QStringLiteral(" files have been processed."));
            log.writeLine(SessionLog::dots());
        }
        log.CloseLog();
    }

    QString program = m_context.programPath;
    if (program.isEmpty())
        program = QCoreApplication::applicationFilePath();
    Trace::message(QStringLiteral("restart: ") + program + QLatin1Char(' ') + traceText(words));
    // The new copy takes the agent's own input, environment (the token key too) and folder.
    ProcessStart successor(program, words);
    successor.emptyInput = false;
    successor.inheritsTokenKey = true;
    successor.holdsCloseSignals = true;
    successor.handedBytes = handOver;
    successor.handedBytesVariable = HandOverVariable;
    if (!m_launcher.startDetached(successor)) {
        // Ending without a successor would leave the drop folder unattended: this copy goes on.
        Trace::error(QStringLiteral("restart: the new copy could not be started"));
        log.LogLine(QStringLiteral("*restart failed: ") + program + QStringLiteral(" could not be started*"),
                    true);
        Trace::exitMethod(QStringLiteral("RestartAgent"));
        return;
    }

    // Under a service manager the new copy becomes the service's main process before this
    // one ends, so that the manager does not take this end for the service's.
    platform::notifyMainPid(m_launcher.lastStartedPid());
    s.quitWhenDone = true;
    m_context.lifetime.restartHandedOver();
    m_context.view.closeWindow();
    m_context.lifetime.requestEnd();
    Trace::exitMethod(QStringLiteral("RestartAgent"));
}
