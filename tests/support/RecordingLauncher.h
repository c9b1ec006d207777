#pragma once
#include "restart/ProcessLauncher.h"

#include <QList>
#include <QString>
#include <QStringList>

// A process launcher that records each start, detached or waited for, and answers with
// `result` (a run waited for then counts as finished, or as not started), as a test wants.
class RecordingLauncher : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
        bool waited = false;
        QByteArray handedBytes;
        QByteArray handedBytesVariable;
    };
    bool startDetached(const ProcessStart& start) override
    {
        starts << Start{start.program, start.arguments, false, start.handedBytes, start.handedBytesVariable};
        return result;
    }
    ProcessRun runAndWait(const ProcessStart& start, const std::function<void()>&,
                          const std::function<bool()>&) override
    {
        starts << Start{start.program, start.arguments, true, start.handedBytes, start.handedBytesVariable};
        return {result ? ProcessRun::Outcome::Finished : ProcessRun::Outcome::NotStarted, {}, 0};
    }
    QList<Start> starts;
    bool result = true;
};
