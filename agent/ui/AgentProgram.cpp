#include "AgentProgram.h"

#include "HeadlessMessageSink.h"
#include "MessageBoxSink.h"
#include "ShowTrayInfo.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpPass.h"
#include "ftp/UploadMemory.h"
#include "log/StandardErrorLines.h"
#include "pipeline/Pipeline.h"
#include "platform/CloseSignals.h"
#include "platform/Display.h"
#include "polling/PollingCycle.h"
#include "restart/AgentRestart.h"
#include "shutdown/AgentShutdown.h"

#include <QCoreApplication>
#include <QGuiApplication>

AgentProgram::AgentProgram(QStringList words) : m_words(std::move(words)), m_headless(platform::isHeadless())
{
    if (m_headless)
        m_messages = std::make_unique<HeadlessMessageSink>();
    else
        m_messages = std::make_unique<MessageBoxSink>(&m_form);
    m_context = std::make_unique<AgentContext>(m_status, *m_messages);
    // Taken before any program can be started, so that none sees it.
    m_context->handedOver = platform::takeHandedBytes(AgentRestart::HandOverVariable, UploadMemory::MaxBytes);
    m_context->programPath = QCoreApplication::applicationFilePath();
    m_context->programFolder = QCoreApplication::applicationDirPath();
    m_context->lifetime.onEndRequested = [this] {
        // After a handover the service is the new copy's, which is not stopping.
        if (!m_context->lifetime.handedOver())
            m_service.stopping();
        quitWhenIdle();
    };
    m_status.onStatus = [this](const QString& status) { m_service.statusChanged(status); };
    m_form.onShownChanged = [this](bool shown) { m_status.setWindowShown(shown); };
    // The agent ends once its cycle lets it (after the current file), never merely because
    // the window closed: a quit in the middle of a pass would cut short its nested waits.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_engine = std::make_unique<EngineBinding>(*m_context);

    m_pipeline = std::make_unique<Pipeline>(*m_context, *m_engine, m_launcher);
    m_restart = std::make_unique<AgentRestart>(*m_context, *m_engine, m_launcher);
    m_cycle = std::make_unique<PollingCycle>(*m_context, *m_pipeline, *m_engine, *m_restart);
    m_shutdown = std::make_unique<AgentShutdown>(*m_context, *m_engine, m_cycle->timer(), m_headless);
    m_ftp = std::make_unique<FtpClient>();
    // A close never waits for a server that stopped answering.
    m_context->lifetime.onWindowClosed = [this] { m_ftp->stopWaitingAtClose(); };
    m_ftpPass =
        std::make_unique<FtpPass>(*m_context, *m_pipeline, *m_engine, *m_restart, m_cycle->timer(), *m_ftp);
    m_cycle->setRemotePass(m_ftpPass.get());

    m_form.FormCloseQuery = [this] {
        bool canClose = false;
        m_shutdown->FormCloseQuery(canClose);
        return canClose;
    };
    m_form.FormClose = [this] { m_shutdown->FormClose(); };
    m_form.onMinimize = [this] { return m_shutdown->CoolTrayIcon1MinimizeToTray(); };
    m_form.onTrayClick = [this] { m_shutdown->CoolTrayIcon1Click(); };
    m_form.onExit = [this] { m_shutdown->Exit1Click(); };

    StartUpHooks hooks;
    hooks.loadTolvex = [this] { m_engine->loadTolvex(); };
    hooks.showTrayInfo = [this] { ShowTrayInfo(*m_context); };
    hooks.armTimer1 = [this](int milliseconds) { m_cycle->timer().retryIn(milliseconds); };
    m_startUp = std::make_unique<StartUp>(*m_context, std::move(hooks));
}

AgentProgram::~AgentProgram()
{
    platform::installCloseSignals({});
    m_cycle->timer().hold();
    m_shutdown->FormDestroy();
}

const QTimer& AgentProgram::Timer1() const
{
    return m_cycle->Timer1();
}

int AgentProgram::run()
{
    platform::ignoreLeaseSignal();
    // From here a close by the system is handled in the event loop, never in the handler.
    platform::installCloseSignals([this] { closeFromSystem(); });
    const StartUpOutcome outcome = m_startUp->FormCreate(m_words);
    StandardErrorLines::showQtMessages(m_context->settings.debug);
    if (outcome == StartUpOutcome::ExitCode1)
        return int(AgentLifetime::ExitCode::RootRefused);
    if (outcome == StartUpOutcome::EndRequested || m_context->lifetime.endRequested())
        return m_context->lifetime.exitCode();
    if (m_context->lifetime.startUpDone()) {
        closeFromSystem(); // it came while start-up ran: the log has its header now
        if (m_context->lifetime.endRequested())
            return m_context->lifetime.exitCode();
    }

    const AgentSettings& settings = m_context->settings;
    if (m_startUp->showWindow() && !m_headless)
        m_form.show();
    else if (settings.minimized && !settings.silent && !m_headless && !m_form.trayAvailable())
        m_form.showMinimized(); // no notification area to start in: the taskbar keeps it reachable
    m_service.startUpDone();
    QCoreApplication::exec();
    return m_context->lifetime.exitCode();
}

void AgentProgram::closeFromSystem()
{
    if (m_context->lifetime.keepSignalDuringStartUp())
        return;
    m_restart->passCloseOn();
    m_shutdown->closeFromSystem();
}

void AgentProgram::quitWhenIdle()
{
    if (m_context->poll.passRunning) {
        // The current file finishes first; the event loop ends after the pass.
        QTimer::singleShot(50, this, [this] { quitWhenIdle(); });
        return;
    }
    if (!m_context->lifetime.leaveEventLoop())
        return;
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(); });
}
