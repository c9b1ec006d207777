#include "AgentProgram.h"

#include "HeadlessMessageSink.h"
#include "MessageBoxSink.h"
#include "platform/CloseSignals.h"
#include "platform/Display.h"

#include <QCoreApplication>

AgentProgram::AgentProgram(QStringList words) : m_words(std::move(words)), m_headless(platform::isHeadless())
{
    if (m_headless)
        m_messages = std::make_unique<HeadlessMessageSink>();
    else
        m_messages = std::make_unique<MessageBoxSink>(&m_form);
    m_context = std::make_unique<AgentContext>(m_form, *m_messages);
    m_context->programPath = QCoreApplication::applicationFilePath();
    m_context->programFolder = QCoreApplication::applicationDirPath();
    m_context->onEndRequested = [this] { quitWhenIdle(); };
    m_engine = std::make_unique<EngineBinding>(*m_context);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(2000);
    // Polling cycle: the PollingCycle, owner of Timer1's ticks (`Timer1Timer`), plugs in
    // here. Until it does, a tick only stops the timer again.
    connect(&m_timer1, &QTimer::timeout, this, [this] { m_timer1.stop(); });

    m_form.FormCloseQuery = [this] {
        m_timer1.stop();
        return true;
    };
    m_form.FormClose = [this] {
        m_context->poll.closing = true;
        m_engine->unloadTolvex();
        quitWhenIdle();
    };

    StartUpHooks hooks;
    hooks.loadTolvex = [this] { m_engine->loadTolvex(); };
    // Tray hint and balloon: plugged in with the tray behaviour.
    hooks.showTrayInfo = [] {};
    hooks.armTimer1 = [this](int milliseconds) {
        m_timer1.setInterval(milliseconds);
        m_timer1.start();
    };
    m_startUp = std::make_unique<StartUp>(*m_context, std::move(hooks));
}

AgentProgram::~AgentProgram()
{
    platform::installCloseSignals({});
    m_timer1.stop();
    if (m_engine)
        m_engine->unloadTolvex();
}

int AgentProgram::run()
{
    platform::ignoreLeaseSignal();
    // From here a close by the system is handled in the event loop, never in the handler.
    platform::installCloseSignals([this] { closeFromSystem(); });
    const StartUpOutcome outcome = m_startUp->FormCreate(m_words);
    if (outcome == StartUpOutcome::ExitCode1)
        return 1;
    if (outcome == StartUpOutcome::EndRequested || m_context->endRequested)
        return 0;

    if (m_startUp->showWindow() && !m_headless)
        m_form.show();
    QCoreApplication::exec();
    return 0;
}

void AgentProgram::closeFromSystem()
{
    AgentContext& context = *m_context;
    if (!context.closeRequested && !context.settings.quitWhenDone) {
        context.log.LogLine(context.settings.silent ? QStringLiteral("Silent Close is started")
                                                    : QStringLiteral("Close is requested"),
                            true);
        context.closeRequested = true;
    }
    m_form.closeWindow();
}

void AgentProgram::quitWhenIdle()
{
    if (m_quitting)
        return;
    if (m_context->poll.passRunning) {
        // The current file finishes first; the event loop ends after the pass.
        QTimer::singleShot(50, this, [this] { quitWhenIdle(); });
        return;
    }
    m_quitting = true;
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
}
