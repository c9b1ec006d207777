#pragma once
#include "platform/StartedProcess.h"
#include "restart/ProcessLauncher.h"

// The launcher of the program, over QProcess. A process whose wait was cancelled is kept
// until it ends by itself: destroying its QProcess would kill it.
class QProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const ProcessStart& start) override;
    qint64 lastStartedPid() const override { return m_lastStartedPid; }
    bool askLastStartedToClose() override { return m_lastStarted.askToClose(); }
    ProcessRun runAndWait(const ProcessStart& start, const std::function<void()>& pump,
                          const std::function<bool()>& cancelled = {}) override;

private:
    qint64 m_lastStartedPid = 0;
    platform::StartedProcess m_lastStarted;
};
