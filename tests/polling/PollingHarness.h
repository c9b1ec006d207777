#pragma once
#include "AgentContext.h"
#include "RecordingLauncher.h"
#include "RecordingMessages.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "engine/EngineBinding.h"
#include "pipeline/Pipeline.h"
#include "polling/PollingCycle.h"
#include "restart/AgentRestart.h"
#include "restart/QProcessLauncher.h"
#include "shutdown/AgentShutdown.h"

#include <QStringList>
#include <gtest/gtest.h>

// The polling core as the program wires it, around a real drop folder, the real pipeline and
// the scripted engine; only the window and the process start are recorders.
class PollingHarness : public ::testing::Test {
protected:
    PollingHarness();
    ~PollingHarness() override;

    // Writes an engine job into the drop folder; directives are extra lines for the engine.
    QString dropJob(const QString& name, const QByteArray& directives = {});
    // The file names the engine was asked to print, in call order.
    QStringList printedNames() const;
    QStringList logLines() const;
    QStringList dropFolderNames() const;
    // Runs one pass as Timer1 would.
    void pass() { cycle.Timer1Timer(); }

    TestFolder drop;
    TestFolder work;
    RecordingView view;
    RecordingMessages messages;
    AgentContext context{view, messages};
    EngineBinding engine{context};
    QProcessLauncher programs; // batch files and other programs really run
    Pipeline pipeline{context, engine, programs};
    RecordingLauncher launcher; // the self-restart
    AgentRestart restart{context, engine, launcher};
    PollingCycle cycle{context, pipeline, engine, restart};
    AgentShutdown shutdown{context, engine, cycle.timer(), false};
};
