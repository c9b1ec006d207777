#pragma once
#include "AgentContext.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "engine/EngineBinding.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

// One agent context with a call record of the scripted engine in a temporary folder.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("PELLAX_SCRIPTED_LOG", folder.file(QStringLiteral("calls.log")).toLocal8Bit());
        for (const char* name :
             {"PELLAX_SCRIPTED_VERSION", "PELLAX_SCRIPTED_VERSION_RESULT", "PELLAX_SCRIPTED_STYLE_RESULT"})
            qunsetenv(name);
        context.settings.engineDll = QStringLiteral(SCRIPTED_ENGINE);
    }

    // The scripted engine's calls so far, one per line.
    QStringList calls() const
    {
        return QString::fromLocal8Bit(folder.read(QStringLiteral("calls.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Writes a job file and returns its path as the engine receives it.
    QByteArray job(const QString& name, const QByteArray& content) const
    {
        return folder.write(name, content).toLocal8Bit();
    }

    TestFolder folder;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
};
