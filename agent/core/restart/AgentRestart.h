#pragma once
#include "AgentContext.h"
#include "engine/EngineBinding.h"
#include "restart/ProcessLauncher.h"

// Replaces the running agent by a fresh copy of its own program: same kept words, window
// position, file count and visibility; logs the restart and closes the window.
class AgentRestart {
public:
    AgentRestart(AgentContext& context, EngineBinding& engine, ProcessLauncher& launcher);

    // The variable that names, in the new copy's environment, the descriptor of what this copy
    // hands over (the FTP upload check's memory). The new copy takes it away at its start.
    static constexpr char HandOverVariable[] = "PELLAX_UPLOAD_MEMORY";

    // Called by the polling cycle, which frees its file list once the new copy runs (a copy
    // that does not start leaves this one walking the list). `handOver` goes to the new copy
    // alone.
    void RestartAgent(const QByteArray& handOver = {});

    // A close that reaches this copy once it handed over is the new copy's to carry out: the
    // operator asked the agent to end, and this copy is already on its way out.
    void passCloseOn();

    // The words handed to the new copy (each kept word whole, so blanks survive).
    QStringList relaunchWords() const;

    // A restart is due after a file: filesProcessed has grown since this copy started and
    // stands on a multiple of restartAfter (so a skipped file never restarts over and over).
    bool restartDue() const;

private:
    AgentContext& m_context;
    EngineBinding& m_engine;
    ProcessLauncher& m_launcher;
};
