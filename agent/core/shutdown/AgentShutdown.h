#pragma once
#include "AgentContext.h"
#include "PollTimer.h"

class EngineBinding;

// Closing the agent and moving its window to the tray and back. The window forwards its
// events here; the close signals of the system arrive through closeFromSystem. Window thread.
class AgentShutdown {
public:
    // headless: there is no operator at a screen, so the quit question is never asked.
    AgentShutdown(AgentContext& context, EngineBinding& engine, PollTimer& timer1, bool headless);

    // Fills canClose; asks the operator unless the close was already agreed, silent or headless.
    void FormCloseQuery(bool& canClose);
    // The window closes: the cycle stops after its current file. Idle, the agent ends now.
    void FormClose();
    void FormDestroy();

    // Minimise: true when the window went to the tray (it then hides instead of minimising).
    bool CoolTrayIcon1MinimizeToTray();
    void CoolTrayIcon1Click();
    void Showmainwindow1Click();
    void Exit1Click();

    // SIGTERM, SIGINT or SIGHUP: a close that needs no answer.
    void closeFromSystem();

private:
    AgentContext& m_context;
    EngineBinding& m_engine;
    PollTimer& m_timer1;
    bool m_headless;
};
