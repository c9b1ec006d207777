#pragma once
#include "AgentContext.h"
#include "RemotePass.h"
#include "ServiceReport.h"
#include "StartUp.h"
#include "StatusKeeper.h"
#include "TForm1.h"
#include "engine/EngineBinding.h"
#include "restart/QProcessLauncher.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class AgentRestart;
class AgentShutdown;
class FtpClient;
class Pipeline;
class PollingCycle;

// The running agent: the status window, the operator's message box (or standard error when
// there is no display), the engine binding and the start-up, wired together. Construct after
// the application object; run() returns the process exit code.
class AgentProgram : public QObject {
    Q_OBJECT
public:
    explicit AgentProgram(QStringList words);
    ~AgentProgram() override;

    int run();

    AgentContext& context() { return *m_context; }
    TForm1& form() { return m_form; }
    StatusKeeper& status() { return m_status; }
    const QTimer& Timer1() const;

private:
    // A close from the system (SIGTERM, SIGINT, SIGHUP): agreed without a question.
    void closeFromSystem();
    // Ends the event loop once no polling pass is running.
    void quitWhenIdle();

    QStringList m_words;
    TForm1 m_form;
    StatusKeeper m_status{m_form}; // what the core shows, drawn while the window is shown
    std::unique_ptr<MessageSink> m_messages;
    std::unique_ptr<AgentContext> m_context;
    std::unique_ptr<EngineBinding> m_engine;
    std::unique_ptr<Pipeline> m_pipeline;
    QProcessLauncher m_launcher;
    std::unique_ptr<AgentRestart> m_restart;
    std::unique_ptr<PollingCycle> m_cycle; // owns Timer1
    std::unique_ptr<AgentShutdown> m_shutdown;
    std::unique_ptr<FtpClient> m_ftp;
    std::unique_ptr<RemotePass> m_ftpPass;
    std::unique_ptr<StartUp> m_startUp;
    ServiceReport m_service;
    bool m_headless = false;
};
