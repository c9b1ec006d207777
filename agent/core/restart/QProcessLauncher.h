#pragma once
#include "restart/ProcessLauncher.h"

// The launcher of the program, over QProcess. A process whose wait was cancelled is kept
// until it ends by itself: destroying its QProcess would kill it.
class QProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const ProcessStart& start) override;
    ProcessRun runAndWait(const ProcessStart& start, const std::function<void()>& pump,
                          const std::function<bool()>& cancelled = {}) override;
};
