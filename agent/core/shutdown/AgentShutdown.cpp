#include "shutdown/AgentShutdown.h"

#include "MessageSink.h"
#include "engine/EngineBinding.h"
#include "log/Trace.h"

AgentShutdown::AgentShutdown(AgentContext& context, EngineBinding& engine, PollTimer& timer1, bool headless)
    : m_context(context), m_engine(engine), m_timer1(timer1), m_headless(headless)
{
}

void AgentShutdown::FormCloseQuery(bool& canClose)
{
    m_timer1.hold();
    if (m_context.settings.quitWhenDone || m_context.closeRequested) {
        canClose = true;
        return;
    }
    if (m_context.settings.silent) {
        canClose = true;
        m_context.lifetime.closeAgreed();
        m_context.log.LogAside(QStringLiteral("Silent Close is started"));
        return;
    }
    const bool yes =
        m_headless ||
        m_context.messages.show(QStringLiteral("Do you really want to quit?"),
                                MessageFlags::YesNo | MessageFlags::IconQuestion) == MessageAnswer::Yes;
    if (m_context.closeRequested) {
        // The system closed the agent while the question was open; that close was logged and
        // holds, whatever the dismissed question answers.
        canClose = true;
        return;
    }
    if (yes) {
        m_context.log.LogAside(QStringLiteral("Close is requested"));
        canClose = true;
        m_context.lifetime.closeAgreed();
    } else {
        canClose = false;
        m_context.lifetime.closeCancelled();
        m_context.log.LogAside(QStringLiteral("Close request is cancelled"));
        m_timer1.releaseHold();
    }
}

void AgentShutdown::FormClose()
{
    const PollState& poll = m_context.poll;
    m_context.lifetime.windowClosed();
    // During a pass the engine may be inside a job: the pass releases it after the current file.
    if (poll.passRunning)
        return;
    if (m_engine.handleHeld())
        m_engine.unloadTolvex();
    m_context.lifetime.requestEnd();
}

void AgentShutdown::FormDestroy()
{
    // Called while the program is torn down: no window event may run during the release.
    m_engine.unloadTolvex(BlockingWorker::Wait::WithoutEvents);
}

bool AgentShutdown::CoolTrayIcon1MinimizeToTray()
{
    // Without a notification area a hidden window could never be brought back.
    if (m_context.settings.silent || !m_context.view.trayAvailable())
        return false;
    m_context.view.setMainWindowShown(false);
    m_context.view.setTrayIconVisible(true);
    return true;
}

void AgentShutdown::CoolTrayIcon1Click()
{
    if (m_context.settings.silent)
        return;
    m_context.view.setMainWindowShown(true);
    m_context.view.setTrayIconVisible(false);
}

void AgentShutdown::Showmainwindow1Click()
{
    CoolTrayIcon1Click();
}

void AgentShutdown::Exit1Click()
{
    m_context.view.closeWindow();
}

void AgentShutdown::closeFromSystem()
{
    Trace::message(QStringLiteral("close requested by the system"));
    m_timer1.hold();
    const bool alreadyAgreed = m_context.closeRequested || m_context.settings.quitWhenDone;
    m_context.lifetime.endBySignal();
    if (!alreadyAgreed) {
        m_context.log.LogAside(m_context.settings.silent ? QStringLiteral("Silent Close is started")
                                                         : QStringLiteral("Close is requested"));
    }
    m_context.view.closeWindow();
    // A window that never existed or already went still leaves the cycle to stop.
    if (!m_context.poll.closing)
        FormClose();
}
