#pragma once
#include "AgentSettings.h"
#include "MessageSink.h"
#include "PollState.h"
#include "StatusView.h"
#include "log/SessionLog.h"

#include <QString>
#include <functional>

// What every part of the agent shares: the settings, the cycle's state, the session log, the
// window (through StatusView) and the operator's message box. Window thread only.
class AgentContext {
public:
    AgentContext(StatusView& view, MessageSink& messages) : view(view), messages(messages) {}

    AgentSettings settings;
    PollState poll;
    SessionLog log;
    StatusView& view;
    MessageSink& messages;

    bool closeRequested = false; // a close was agreed; later close queries pass
    bool endRequested = false;   // the agent has asked the application to end

    // The agent's own program, for the engine search beside it and the self-restart.
    QString programPath;
    QString programFolder;

    // Asks the application to end once control is back in the event loop. The program sets
    // onEndRequested to quit its event loop; tests read endRequested.
    std::function<void()> onEndRequested;
    void requestEnd()
    {
        endRequested = true;
        if (onEndRequested)
            onEndRequested();
    }

    // Lets pending window events run (the "pump" between steps of a pass).
    std::function<void()> pumpEvents;
    void pump();
};
