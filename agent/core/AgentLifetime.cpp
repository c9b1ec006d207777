/*
 * Moves the agent through its exit stages and sets the two shared flags on the way. A signal and a
 * restart's hand-over both pass through closeAgreed, and each callback runs after flag and stage
 * are updated, so it sees the new state.
 */
#include "AgentLifetime.h"

void AgentLifetime::reach(Stage stage)
{
    // A late call cannot turn the stage back: closeAgreed after WindowClosed leaves it at
    // WindowClosed.
    if (stage > m_stage)
        m_stage = stage;
}

bool AgentLifetime::keepSignalDuringStartUp()
{
    if (m_stage != Stage::Starting)
        return false;
    m_signalKept = true;
    return true;
}

bool AgentLifetime::startUpDone()
{
    reach(Stage::Running);
    const bool kept = m_signalKept;
    m_signalKept = false;
    return kept;
}

void AgentLifetime::closeAgreed()
{
    m_closeRequested = true;
    reach(Stage::CloseAgreed);
}

void AgentLifetime::closeCancelled()
{
    m_closeRequested = false;
    if (m_stage == Stage::CloseAgreed)
        m_stage = Stage::Running;
}

void AgentLifetime::endBySignal()
{
    m_bySignal = true;
    closeAgreed();
}

void AgentLifetime::restartHandedOver()
{
    m_handedOver = true;
    closeAgreed();
}

void AgentLifetime::windowClosed()
{
    const bool first = !m_closing;
    m_closing = true;
    reach(Stage::WindowClosed);
    if (first && onWindowClosed)
        onWindowClosed();
}

void AgentLifetime::requestEnd(ExitCode code)
{
    // Left counts as requested too, so a repeated call keeps the first exit code.
    if (endRequested())
        return;
    m_exitCode = code;
    reach(Stage::Ending);
    if (onEndRequested)
        onEndRequested();
}

bool AgentLifetime::leaveEventLoop()
{
    if (m_stage != Stage::Ending)
        return false;
    m_stage = Stage::Left;
    return true;
}
