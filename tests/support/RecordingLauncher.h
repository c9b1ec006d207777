#pragma once
#include "restart/ProcessLauncher.h"

#include <QList>
#include <QString>
#include <QStringList>

// A process launcher that records each start and answers with `result`, as a test wants.
class RecordingLauncher : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        starts << Start{program, arguments};
        return result;
    }
    QList<Start> starts;
    bool result = true;
};
