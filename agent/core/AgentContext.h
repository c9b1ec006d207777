#pragma once
#include "AgentLifetime.h"
#include "AgentSettings.h"
#include "MessageSink.h"
#include "PollState.h"
#include "StatusView.h"
#include "log/SessionLog.h"
#include "pipeline/InUseTest.h"
#include "platform/HandedBytes.h"

#include <QString>
#include <functional>

// What every part of the agent shares: the settings, the cycle's state, the session log, the
// window (through StatusView) and the operator's message box. Window thread only.
class AgentContext {
public:
    AgentContext(StatusView& view, MessageSink& messages) : view(view), messages(messages)
    {
        log.setTroubleNotice([this](const QString& text) { this->messages.note(text); });
    }
    AgentContext(const AgentContext&) = delete;
    AgentContext& operator=(const AgentContext&) = delete;

    AgentSettings settings;
    PollState poll;
    SessionLog log;
    StatusView& view;
    MessageSink& messages;
    // Whether a job is still being written; watches the input folder in local mode.
    InUseTest inUseTest;

    bool closeRequested = false; // a close was agreed; later close queries pass
    // How the agent goes out; the one writer of closeRequested and poll.closing.
    AgentLifetime lifetime{closeRequested, poll.closing};

    // The agent's own program, for the engine search beside it and the self-restart.
    QString programPath;
    QString programFolder;

    // What the copy before this one handed over at its restart (its FTP upload check's memory),
    // taken from the environment at start-up, untrusted; the FTP pass reads it once.
    platform::HandedBytes handedOver;

    // Lets pending window events run (the "pump" between steps of a pass).
    std::function<void()> pumpEvents;
    void pump();
};
